// Archives ("KorelFS") as the launcher reads them: past their prefix blocks, from memory and from a file, then
// every entry and scene they list.
#include "FuzzSupport.h"

#include "Launch/LoadDll.h"

#include <korel/assets/AssetBundle.h>

// Only forwards, so that the launcher's own detection and loading code is what runs. The offset is
// signed for bytes in memory and unsigned for a file.
struct LoadDllAccess {
    static int32_t DetectBytes(const std::vector<uint8_t>* b) { return LoadDll::DetectLaunchAssetBundleOffset(b); }
    static uint32_t DetectFile(const std::string& p) { return LoadDll::DetectLaunchAssetBundleOffset(p); }
    static korel::Routine LoadAssetBundleFromBytes(std::shared_ptr<const std::vector<uint8_t>> b, int32_t o,
                                                   std::function<void(LoadDll::LaunchAssetBundle)> cb)
    {
        return LoadDll::LoadAssetBundleFromBytes(std::move(b), o, std::move(cb));
    }
};

namespace {

// The results are dropped because the reading itself is what is exercised. An empty reference is a
// normal outcome for input that is no archive.
void ReadEverything(korel::Ref<korel::AssetBundle> bundle)
{
    if (!bundle.alive()) return;
    for (const auto& name : bundle->GetAllAssetNames()) {
        auto asset = bundle->LoadTextAsset(name);
        if (asset.alive()) (void)asset->text();
        (void)bundle->Contains(name);
    }
    for (const auto& scene : bundle->GetAllScenePaths()) (void)bundle->LoadSceneText(scene);
    bundle->Unload(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& w = korel::fuzz::Setup();
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);

    // Shared with the callback, so the target stays valid for as long as the callback exists. If
    // it is not called, the default value is what gets read.
    auto loaded = std::make_shared<LoadDll::LaunchAssetBundle>();
    std::function<void(LoadDll::LaunchAssetBundle)> keep = [loaded](LoadDll::LaunchAssetBundle ab) { *loaded = ab; };
    korel::fuzz::Run(LoadDllAccess::LoadAssetBundleFromBytes(bytes, LoadDllAccess::DetectBytes(bytes.get()), keep));
    ReadEverything(*loaded);

    std::string path = (w.dataroot / "fuzz.korel3d").string();
    korel::fuzz::WriteFile(path, data, size);
    // The same bytes again, now with the offset found from the file; the bundle from memory has
    // been unloaded by then.
    ReadEverything(korel::AssetBundle::LoadFromFile(path, 0, LoadDllAccess::DetectFile(path)));

    // Comes last, since it aborts if the engine reports anything left behind.
    korel::fuzz::Reset();
    return 0;
}
