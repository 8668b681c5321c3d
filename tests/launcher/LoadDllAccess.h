#pragma once
// Reaches the launcher's private operations for the self-update tests.
#include "Launch/LoadDll.h"
#include "Launch/LoadDll_VersionInfo.h"

struct LoadDllAccess {
    using PatchFile = LoadDll::LaunchPatchFile;
    using PatchVersion = LoadDll::LaunchPatchVersion;
    using VersionInfo = LoadDll::LaunchVersionInfo;

    static std::string GetJsonString(const nlohmann::json* data, const std::string& key) { return LoadDll::GetJsonString(data, key); }
    static std::optional<std::string> TryLoadPersistentPlatformVersionText() { return LoadDll::TryLoadPersistentPlatformVersionText(); }
    static bool VerifyBytesMd5(const std::vector<uint8_t>* data, const std::string& md5) { return LoadDll::VerifyBytesMd5(data, md5); }
    static bool VerifyFileMd5(const std::string& path, const std::string& md5) { return LoadDll::VerifyFileMd5(path, md5); }
    static void ApplyLaunchMd5Map(const std::string& tmp, const std::string& dst) { LoadDll::ApplyLaunchMd5Map(tmp, dst); }
    static void CopyFileIfDifferent(const std::string& src, const std::string& dst) { LoadDll::CopyFileIfDifferent(src, dst); }
    static void InvokeMainRestartAndroid() { LoadDll::InvokeMainRestartAndroid(); }
    static std::string GetLaunchDownloadFileName(const PatchFile& f) { return LoadDll::GetLaunchDownloadFileName(f); }

    static korel::Routine ReadText(std::string url, std::function<void(const std::string&)> cb) { return LoadDll::ReadText(url, cb); }
    static korel::Routine DownloadAndVerifyLaunchFile(std::string url, std::string path, std::string md5, std::function<void(bool)> cb)
    {
        return LoadDll::DownloadAndVerifyLaunchFile(url, path, md5, cb);
    }
    static korel::Routine VerifyStreamingAssetMd5(std::string rel, std::string md5, std::function<void(bool)> cb)
    {
        return LoadDll::VerifyStreamingAssetMd5(rel, md5, cb);
    }
    static korel::Routine LoadLaunchVersionInfo(LoadDll& l, std::function<void(std::shared_ptr<VersionInfo>)> cb)
    {
        return l.LoadLaunchVersionInfo(cb);
    }
    static std::optional<PatchFile> FindAbMd5MapFile(const PatchVersion* v) { return LoadDll::FindAbMd5MapFile(v); }
    static std::optional<PatchFile> FindAotUpdateFile(const PatchVersion* v, const std::string& m) { return LoadDll::FindAotUpdateFile(v, m); }
    static std::optional<std::string> TryReadAotUpdateMappedPath(const std::string& p) { return LoadDll::TryReadAotUpdateMappedPath(p); }
    static korel::Routine NeedUpdateAotUpdaterCoroutine(PatchFile f, std::function<void(bool)> cb)
    {
        return LoadDll::NeedUpdateAotUpdaterCoroutine(f, cb);
    }
    static void SetLocalMd5Map(std::shared_ptr<LoadDll::Md5Map> m) { LoadDll::_localMd5Map = std::move(m); }
    static korel::Routine CheckAndUpdateAotUpdaterThenRestart(LoadDll& l, std::function<void(bool)> cb)
    {
        return l.CheckAndUpdateAotUpdaterThenRestart(cb);
    }
    static korel::Routine TryCheckAndUpdateAotUpdaterOnce(LoadDll& l, std::function<void(bool)> a, std::function<void(bool)> b)
    {
        return l.TryCheckAndUpdateAotUpdaterOnce(a, b);
    }
};
