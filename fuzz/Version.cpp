// The version files as the launcher reads them at start: "info/ver.json" in the built-in data root, then the
// platform version file, from the persistent folder when one is there and else from the data root.
#include "FuzzSupport.h"

#include "Launch/LoadDll.h"

#include <korel/core/GameObject.h>

struct LoadDllAccess {
    using VersionInfo = LoadDll::LaunchVersionInfo;
    static korel::Routine LoadLaunchVersionInfo(LoadDll& l, std::function<void(std::shared_ptr<VersionInfo>)> cb)
    {
        return l.LoadLaunchVersionInfo(std::move(cb));
    }
};

namespace {
class QuietLoadDll : public LoadDll {
public:
    void Start() override {}
};

void LoadVersionInfo()
{
    auto* launcher = korel::GameObject::Create("launcher")->AddComponent<QuietLoadDll>();
    auto info = std::make_shared<std::shared_ptr<LoadDllAccess::VersionInfo>>();
    std::function<void(std::shared_ptr<LoadDllAccess::VersionInfo>)> keep = [info](auto loaded) { *info = loaded; };
    korel::fuzz::Run(LoadDllAccess::LoadLaunchVersionInfo(*launcher, keep));
    if (!*info) std::abort();  // the launcher always gets a record, with defaults for what it could not read
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& w = korel::fuzz::Setup();
    korel::fuzz::WriteFile(w.dataroot / "info" / "ver.json", data, size);
    korel::fuzz::WriteFile(w.dataroot / "info" / "version.json", data, size);
    korel::fuzz::WriteFile(w.persistent / "version.json", data, size);
    LoadVersionInfo();
    std::filesystem::remove(w.persistent / "version.json");
    LoadVersionInfo();
    korel::fuzz::Reset();
    return 0;
}
