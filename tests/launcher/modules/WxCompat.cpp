// Stand-ins for the mini-game compatibility module, one per WX_VARIANT:
//   0: DownloadAndLoadABWithOffset13(url, key) gives a routine; 1: no such method; 2: it gives a number.
#include <korel/log/Log.h>
#include <korel/runtime/Module.h>

#include <string>

namespace {

struct WeChatAbCompat {
#if WX_VARIANT == 0
    static korel::Routine DownloadAndLoadABWithOffset13(std::string url, std::string key)
    {
        korel::Log::Info("wx compat begins " + url + " " + key);
        co_await korel::NextFrame();
        korel::Log::Info("wx compat ends");
    }
#elif WX_VARIANT == 2
    static int DownloadAndLoadABWithOffset13(std::string, std::string) { return 13; }
#endif
    static int Other() { return 0; }
};

}  // namespace

KOREL_MODULE("WxCompat");

KOREL_MODULE_TYPE(WeChatAbCompat, "WxCompat.WeChatAbCompat", [](auto& t) {
    t.StaticMethod("Other", &WeChatAbCompat::Other);
#if WX_VARIANT != 1
    t.StaticMethod("DownloadAndLoadABWithOffset13", &WeChatAbCompat::DownloadAndLoadABWithOffset13);
#endif
});
