// Stand-ins for the mini-game compatibility module, one per variant (WX_VARIANT_<name>, built as WxCompat<name>):
// DownloadAndLoadABWithOffset13(url, key) gives a routine (Routine), is missing (NoMethod) or gives a number (Number).
#include <korel/log/Log.h>
#include <korel/runtime/Module.h>

#include <string>

namespace {

struct WeChatAbCompat {
#if defined(WX_VARIANT_Routine)
    static korel::Routine DownloadAndLoadABWithOffset13(std::string url, std::string key)
    {
        korel::Log::Info("wx compat begins " + url + " " + key);
        co_await korel::NextFrame();
        korel::Log::Info("wx compat ends");
    }
#elif defined(WX_VARIANT_Number)
    static int DownloadAndLoadABWithOffset13(std::string, std::string) { return 13; }
#endif
    static int Other() { return 0; }
};

}  // namespace

KOREL_MODULE("WxCompat");

KOREL_MODULE_TYPE(WeChatAbCompat, "WxCompat.WeChatAbCompat", [](auto& t) {
    t.StaticMethod("Other", &WeChatAbCompat::Other);
#ifndef WX_VARIANT_NoMethod
    t.StaticMethod("DownloadAndLoadABWithOffset13", &WeChatAbCompat::DownloadAndLoadABWithOffset13);
#endif
});
