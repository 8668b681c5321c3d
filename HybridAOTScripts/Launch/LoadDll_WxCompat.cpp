// The hand-over of an archive load to the mini-game compatibility module (WebGL builds).
#include "Launch/LoadDll.h"

#include <korel/log/Log.h>
#include <korel/runtime/Reflection.h>

// Each failure below is logged and ends this routine normally, so a caller awaiting it sees no
// exception.
korel::Routine LoadDll::InvokeWxCompatDownloadAndLoad(std::string url, std::string key)
{
    // The module is found by name at run time; these names must match its own spelling exactly.
    const korel::Type* type = korel::Type::GetType("WxCompat.WeChatAbCompat, WxCompat");
    if (!type) {
        korel::Log::Error(std::string(LogTag) + " WxCompat assembly not found. Ensure WxCompat.asmdef is included for WebGL builds.");
        co_return;
    }
    const korel::MethodInfo* method =
        type->GetMethod("DownloadAndLoadABWithOffset13", korel::BindingFlags::Public | korel::BindingFlags::Static);
    if (!method) {
        korel::Log::Error(std::string(LogTag) + " WxCompat method not found: DownloadAndLoadABWithOffset13");
        co_return;
    }
    // The method is looked up as static, hence no target object.
    korel::Value result = method->Invoke(nullptr, {korel::Value::Text(url), korel::Value::Text(key)});
    korel::Routine routine = result.TakeRoutine();
    if (!routine.valid()) {
        korel::Log::Error(std::string(LogTag) + " WxCompat returned null IEnumerator.");
        co_return;
    }
    // Waits for the module's routine, so this one finishes only after it.
    co_await StartRoutine(std::move(routine));
}
