// The file maps: the launcher's local map and the built-in full map as the map loader reads them, the look-ups
// that resolve launch files through them, and the self-update's reading of a downloaded map.
#include "FuzzSupport.h"

#include "Launch/LoadDll.h"

#include <korel/core/GameObject.h>

// Forwards to LoadDll. The two map accessors return references to the shared pointers themselves,
// which lets the code below empty them.
struct LoadDllAccess {
    using Map = LoadDll::Md5Map;
    static std::shared_ptr<Map>& local() { return LoadDll::_localMd5Map; }
    static std::shared_ptr<Map>& builtin() { return LoadDll::_builtinMd5Map; }
    static korel::Routine InvokeMd5MapManagerLoad() { return LoadDll::InvokeMd5MapManagerLoad(); }
    static const char* LocalMapName() { return LoadDll::LaunchMd5MapFileName; }
    static std::string FullMapName() { return std::string(LoadDll::AbMd5MapFileName) + LoadDll::AbMd5MapFileExt; }
    static std::string GetAotUpdateRootPath() { return LoadDll::GetAotUpdateRootPath(); }
    static bool TryGetLaunchMd5Name(const std::string& k, std::optional<std::string>& n)
    {
        return LoadDll::TryGetLaunchMd5Name(k, n);
    }
    static std::string GetWebRequestPath(const LoadDll& l, const std::string& a) { return l.GetWebRequestPath(a); }
    static std::optional<std::string> TryReadAotUpdateMappedPath(const std::string& p)
    {
        return LoadDll::TryReadAotUpdateMappedPath(p);
    }
};

namespace {
// A launcher that does not boot by itself.
class QuietLoadDll : public LoadDll {
public:
    // Overridden with nothing because the object is needed only to call GetWebRequestPath; the
    // other calls are static.
    void Start() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& w = korel::fuzz::Setup();
    std::filesystem::path localMap = std::filesystem::path(LoadDllAccess::GetAotUpdateRootPath()) / LoadDllAccess::LocalMapName();
    // Both files must be in place before the load below. Each input is thus tried as the local map
    // and as the full map.
    korel::fuzz::WriteFile(localMap, data, size);
    korel::fuzz::WriteFile(w.dataroot / LoadDllAccess::FullMapName(), data, size);

    korel::fuzz::Run(LoadDllAccess::InvokeMd5MapManagerLoad());

    auto* launcher = korel::GameObject::Create("launcher")->AddComponent<QuietLoadDll>();
    // Two spellings that differ in case and slash, and an empty key, are looked up even if neither
    // map could be loaded.
    std::vector<std::string> keys = {"launch/launchaotupdate.korel3d", "Launch\\LaunchAotUpdate.korel3d", ""};
    // The list holds copies of the shared pointers, which keep the maps alive during the loop;
    // either may be null.
    for (const auto& map : {LoadDllAccess::local(), LoadDllAccess::builtin()})
        if (map)
            for (const auto& [key, value] : *map) {
                // Leaves only the inner loop. Three keys are there already, so the maps add at
                // most 61 together: once the first has filled the list, the second stops at its
                // first entry.
                if (keys.size() >= 64) break;
                keys.push_back(key);
            }
    for (const auto& key : keys) {
        std::optional<std::string> mapped;
        (void)LoadDllAccess::TryGetLaunchMd5Name(key, mapped);
        (void)LoadDllAccess::GetWebRequestPath(*launcher, key);
    }
    (void)LoadDllAccess::TryReadAotUpdateMappedPath(localMap.string());

    // The maps are static and would otherwise carry entries of this input over into the look-ups
    // of the next.
    LoadDllAccess::local().reset();
    LoadDllAccess::builtin().reset();
    korel::fuzz::Reset();
    return 0;
}
