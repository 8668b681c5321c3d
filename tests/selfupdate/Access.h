/*
 * Passes each call on to the matching static LoadDll function and republishes three of its nested
 * types, with no state or checks of its own, so tests get the launcher's own results and side
 * effects.
 */
#pragma once
// Reaches the launcher's private operations for the self-update tests.
#include "Launch/LoadDll.h"
#include "Launch/LoadDll_VersionInfo.h"

// C++ checks access where a member is named, so LoadDll must befriend this exact struct for its
// private members; tests using these public aliases and wrappers need no friendship themselves.
struct LoadDllAccess {
    using PatchFile = LoadDll::LaunchPatchFile;
    using PatchVersion = LoadDll::LaunchPatchVersion;
    using VersionInfo = LoadDll::LaunchVersionInfo;

    static std::string GetJsonString(const nlohmann::json* data, const std::string& key) { return LoadDll::GetJsonString(data, key); }
    static std::optional<std::string> TryLoadPersistentPlatformVersionText() { return LoadDll::TryLoadPersistentPlatformVersionText(); }
    // The pointer is handed on unchecked, null included.
    static bool VerifyBytesMd5(const std::vector<uint8_t>* data, const std::string& md5) { return LoadDll::VerifyBytesMd5(data, md5); }
    static bool VerifyFileMd5(const std::string& path, const std::string& md5) { return LoadDll::VerifyFileMd5(path, md5); }
    static void ApplyLaunchMd5Map(const std::string& tmp, const std::string& dst) { LoadDll::ApplyLaunchMd5Map(tmp, dst); }
    static void CopyFileIfDifferent(const std::string& src, const std::string& dst) { LoadDll::CopyFileIfDifferent(src, dst); }
    static void InvokeMainRestartAndroid() { LoadDll::InvokeMainRestartAndroid(); }
    static std::string GetLaunchDownloadFileName(const PatchFile& f) { return LoadDll::GetLaunchDownloadFileName(f); }
};
