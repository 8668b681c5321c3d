// "patch.json" as the self-update reads it: the mapping onto the patch records (whose errors the self-update
// catches and logs), then the look-ups of the launcher-update archive and the file map among its entries.
#include "Launch/LoadDll.h"
#include "Launch/LoadDll_VersionInfo.h"

#include <exception>

struct LoadDllAccess {
    using PatchFile = LoadDll::LaunchPatchFile;
    using PatchVersion = LoadDll::LaunchPatchVersion;
    static std::optional<PatchFile> FindAbMd5MapFile(const PatchVersion* v) { return LoadDll::FindAbMd5MapFile(v); }
    static std::optional<PatchFile> FindAotUpdateFile(const PatchVersion* v, const std::string& m)
    {
        return LoadDll::FindAotUpdateFile(v, m);
    }
    static std::string GetLaunchDownloadFileName(const PatchFile& f) { return LoadDll::GetLaunchDownloadFileName(f); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadDll::LaunchPatchVersion patch;
    try {
        patch = ParseLaunchPatchVersion(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    for (const std::string& mapped : {"", "launch/launchaotupdate.korel3d", "launch/60575c5e4eb1d6016565767233b06dcd.korel3d"})
        if (auto file = LoadDllAccess::FindAotUpdateFile(&patch, mapped)) (void)LoadDllAccess::GetLaunchDownloadFileName(*file);
    if (auto map = LoadDllAccess::FindAbMd5MapFile(&patch)) (void)LoadDllAccess::GetLaunchDownloadFileName(*map);
    if (patch.files)
        for (const auto& file : *patch.files)
            if (file) (void)LoadDllAccess::GetLaunchDownloadFileName(*file);
    return 0;
}
