#pragma once
// Reaches the launcher's private operations and state, for every launcher test.
#include "Launch/LoadDll.h"
#include "Launch/LoadDll_VersionInfo.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct LoadDllAccess {
    using Map = LoadDll::Md5Map;
    using PatchFile = LoadDll::LaunchPatchFile;
    using PatchVersion = LoadDll::LaunchPatchVersion;
    using VersionInfo = LoadDll::LaunchVersionInfo;

    // State.
    static std::shared_ptr<Map>& local() { return LoadDll::_localMd5Map; }
    static void SetLocalMd5Map(std::shared_ptr<Map> m) { LoadDll::_localMd5Map = std::move(m); }
    static std::shared_ptr<Map>& builtin() { return LoadDll::_builtinMd5Map; }
    static bool& fromBuiltin() { return LoadDll::_localMd5MapFromBuiltinFullMap; }
    static std::map<std::string, LoadDll::LaunchAssetBundle>& registry() { return LoadDll::assetDatas; }
    static size_t registrySize() { return LoadDll::assetDatas.size(); }
    static const std::vector<std::string>& updateAssemblies(const LoadDll& l) { return l.updateAssemblies; }
    static const korel::Type* bootstrapType() { return LoadDll::s_aotBootstrapType; }
    static bool metadataLoaded() { return LoadDll::s_aotMetadataLoaded; }
    static bool pendingDeferredUnload(LoadDll& l) { return l._pendingDeferredUnload; }

    // File maps and paths.
    static korel::Routine InvokeMd5MapManagerLoad() { return LoadDll::InvokeMd5MapManagerLoad(); }
    static bool IsBuiltinFullAbmd5MapPath(const std::string& p) { return LoadDll::IsBuiltinFullAbmd5MapPath(p); }
    static void ClearLocalMd5Map() { LoadDll::ClearLocalMd5Map(); }
    static bool TryGetMd5Name(const std::string& k, const std::shared_ptr<Map>& m, std::optional<std::string>& n)
    {
        return LoadDll::TryGetMd5Name(k, m, n);
    }
    static bool TryGetLaunchMd5Name(const std::string& k, const std::shared_ptr<Map>& m, std::optional<std::string>& n)
    {
        return LoadDll::TryGetLaunchMd5Name(k, m, n);
    }
    static std::string GetWebRequestPath(const LoadDll& l, const std::string& a) { return l.GetWebRequestPath(a); }
    static std::string GetAotUpdateRootPath() { return LoadDll::GetAotUpdateRootPath(); }
    static std::string GetLaunchPatchLocalPath(const std::string& p, bool mustExist)
    {
        return LoadDll::GetLaunchPatchLocalPath(p, mustExist);
    }
    static std::string GetDataRootFlatAssetPath(const std::string& a) { return LoadDll::GetDataRootFlatAssetPath(a); }
    static std::string GetBuiltinDataRootUrl(const std::string& r) { return LoadDll::GetBuiltinDataRootUrl(r); }
    static std::string NormalizeDir(const std::string& p) { return LoadDll::NormalizeDir(p); }
    static std::string NormalizePath(const std::string& p) { return LoadDll::NormalizePath(p); }
    static bool IsWebRequestPath(const std::string& p) { return LoadDll::IsWebRequestPath(p); }

    // Fetches and their checks.
    static korel::Routine ReadText(std::string url, std::function<void(const std::string&)> cb)
    {
        return LoadDll::ReadText(std::move(url), std::move(cb));
    }
    static korel::Routine VerifyStreamingAssetMd5(std::string rel, std::string md5, std::function<void(bool)> cb)
    {
        return LoadDll::VerifyStreamingAssetMd5(std::move(rel), std::move(md5), std::move(cb));
    }
    static bool VerifyBytesMd5(const std::vector<uint8_t>* data, const std::string& md5) { return LoadDll::VerifyBytesMd5(data, md5); }
    static bool VerifyFileMd5(const std::string& path, const std::string& md5) { return LoadDll::VerifyFileMd5(path, md5); }
    static korel::Routine DownloadAndVerifyLaunchFile(std::string url, std::string path, std::string md5, std::function<void(bool)> cb)
    {
        return LoadDll::DownloadAndVerifyLaunchFile(url, path, md5, cb);
    }

    // Archives.
    static void UnloadLaunchAssetBundles(const std::set<std::string>* keep) { LoadDll::UnloadLaunchAssetBundles(keep); }
    static korel::Routine DownLoadAB(LoadDll& l, std::function<void()> done) { return l.DownLoadAB(std::move(done)); }
    static korel::Routine LoadLaunchAssetBundle(std::string p, std::function<void(LoadDll::LaunchAssetBundle)> cb)
    {
        return LoadDll::LoadLaunchAssetBundle(std::move(p), std::move(cb));
    }
    static uint32_t DetectFile(const std::string& p) { return LoadDll::DetectLaunchAssetBundleOffset(p); }
    static int32_t DetectBytes(const std::vector<uint8_t>* b) { return LoadDll::DetectLaunchAssetBundleOffset(b); }
    static int32_t DetectBytes(const std::vector<uint8_t>& b, int32_t n) { return LoadDll::DetectLaunchAssetBundleOffset(b, n); }
    static bool HasKorelFsHeader(const std::vector<uint8_t>* b, int32_t o) { return LoadDll::HasKorelFsHeader(b, o); }
    static korel::Routine LoadAssetBundleFromBytes(std::shared_ptr<const std::vector<uint8_t>> b, int32_t o,
                                                   std::function<void(LoadDll::LaunchAssetBundle)> cb)
    {
        return LoadDll::LoadAssetBundleFromBytes(std::move(b), o, std::move(cb));
    }
    static korel::Routine InvokeWxCompatDownloadAndLoad(LoadDll& l, std::string u, std::string k)
    {
        return l.InvokeWxCompatDownloadAndLoad(std::move(u), std::move(k));
    }

    // Version info and patch entries.
    static std::string GetJsonString(const nlohmann::json* data, const std::string& key) { return LoadDll::GetJsonString(data, key); }
    static std::optional<std::string> TryLoadPersistentPlatformVersionText() { return LoadDll::TryLoadPersistentPlatformVersionText(); }
    static korel::Routine LoadLaunchVersionInfo(LoadDll& l, std::function<void(std::shared_ptr<VersionInfo>)> cb)
    {
        return l.LoadLaunchVersionInfo(cb);
    }
    static std::string GetLaunchDownloadFileName(const PatchFile& f) { return LoadDll::GetLaunchDownloadFileName(f); }
    static std::optional<PatchFile> FindAbMd5MapFile(const PatchVersion* v) { return LoadDll::FindAbMd5MapFile(v); }
    static std::optional<PatchFile> FindAotUpdateFile(const PatchVersion* v, const std::string& m) { return LoadDll::FindAotUpdateFile(v, m); }
    static std::optional<std::string> TryReadAotUpdateMappedPath(const std::string& p) { return LoadDll::TryReadAotUpdateMappedPath(p); }

    // Self-update.
    static void ApplyLaunchMd5Map(const std::string& tmp, const std::string& dst) { LoadDll::ApplyLaunchMd5Map(tmp, dst); }
    static void CopyFileIfDifferent(const std::string& src, const std::string& dst) { LoadDll::CopyFileIfDifferent(src, dst); }
    static void InvokeMainRestartAndroid() { LoadDll::InvokeMainRestartAndroid(); }
    static korel::Routine NeedUpdateAotUpdaterCoroutine(PatchFile f, std::function<void(bool)> cb)
    {
        return LoadDll::NeedUpdateAotUpdaterCoroutine(f, cb);
    }
    static korel::Routine CheckAndUpdateAotUpdaterThenRestart(LoadDll& l, std::function<void(bool)> cb)
    {
        return l.CheckAndUpdateAotUpdaterThenRestart(cb);
    }
    static korel::Routine TryCheckAndUpdateAotUpdaterOnce(LoadDll& l, std::function<void(bool)> a, std::function<void(bool)> b)
    {
        return l.TryCheckAndUpdateAotUpdaterOnce(a, b);
    }

    // Start-up update and game start.
    static korel::Routine RunAotStartupUpdateWithRetry(LoadDll& l, std::function<void(bool)> cb)
    {
        return l.RunAotStartupUpdateWithRetry(std::move(cb));
    }
    static korel::Routine StartGameCoroutine(LoadDll& l) { return l.StartGameCoroutine(); }
};
