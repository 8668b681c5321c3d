#pragma once
// The launcher component: takes the game from its launch scene to "MainScene".
// Its operations are defined in the LoadDll_*.cpp files, one per concern.
#include <korel/Engine.h>
#include <korel/assets/AssetBundle.h>
#include <korel/core/Component.h>
#include <korel/routine/Routine.h>
#include <korel/routine/Worker.h>
#include <korel/scene/Scene.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korel {
// The runtime's code modules and reflection handles.
class Assembly;
class Type;
class MethodInfo;
class PropertyInfo;
class WebRequest;
}  // namespace korel

class LoadDll : public korel::Component {
public:
    // A loaded launch archive (none: not set, or unloaded).
    using LaunchAssetBundle = korel::Ref<korel::AssetBundle>;
    // A file map: logical lower-case path to mapped (MD5-named) relative path; keys compare exactly.
    using Md5Map = std::map<std::string, std::string>;

    // The launch version record, built from the version files.
    class LaunchVersionInfo {
    public:
        std::string platform;
        std::string logicVersion;
        std::string resUrl;
    };
    // One file entry of a remote patch.
    class LaunchPatchFile {
    public:
        std::string path;
        std::string md5;
        int64_t size = 0;
    };
    // The remote patch record, the whole of "patch.json".
    class LaunchPatchVersion {
    public:
        std::string ver;
        int32_t p = 0;
        // Absent list: no entries; an absent element (a JSON null) is skipped by the look-ups.
        std::optional<std::vector<std::optional<LaunchPatchFile>>> files;
    };

    LoadDll();
    ~LoadDll() override;

    std::string TypeName() const override { return "LoadDll"; }

    void Start() override;
    void OnDestroy() override;

    // Public surface for the game's logic.
    static korel::Assembly* CSharpAssembly;
    static LaunchAssetBundle AssemblyAssetBundle;
    static bool LaunchHealthNoticeShown() { return s_launchHealthNoticeShown; }
    static void MarkLaunchHealthNoticeShown();
    static LaunchAssetBundle GetAssetBundle(const std::string& dllName);
    static void StoreAssetBundle(const std::string& key, const LaunchAssetBundle& ab);

private:
    friend struct LoadDllAccess;  // tests

    // Fields, in declaration order.
    std::vector<std::string> updateAssemblies;
    static std::map<std::string, LaunchAssetBundle> assetDatas;
    static std::shared_ptr<Md5Map> _localMd5Map;
    static std::shared_ptr<Md5Map> _builtinMd5Map;
    static bool _localMd5MapFromBuiltinFullMap;
    // (AssemblyAssetBundle, CSharpAssembly: public, above)
    static bool s_aotMetadataLoaded;
    static constexpr const char* LogTag = "[LoadDll]";
    static constexpr const char* AotUpdateAssetKey = "launchaotupdate";
    static constexpr const char* AotUpdateAssemblyAsset = "AotUpdate.dll.bytes";
    static constexpr const char* AotUpdateBootstrapType = "AotUpdateBootstrap";
    static constexpr const char* PatchJson = "patch.json";
    static constexpr const char* AbMd5MapFileName = "6716fa86a8799c699e893b43a51d30e4";
    static constexpr const char* AbMd5MapFileExt = ".bytes";
    static constexpr const char* LaunchMd5MapFileName = "launch_abmd5map.bytes";
    static constexpr const char* AotUpdateRootDirName = "AotUpdate";
    static constexpr int32_t LaunchAssetBundleOffset = 13;
    static constexpr int32_t MaxLaunchAssetBundleOffsetLayers = 4;
    static const korel::MethodInfo* s_aotDidDownloadStartupUpdateMethod;
    static const korel::PropertyInfo* s_aotHasStartupUpdateFailedProperty;
    static const korel::MethodInfo* s_aotResetStartupUpdateFailureMethod;
    static const korel::Type* s_aotBootstrapType;
    bool _pendingDeferredUnload = false;
    static bool s_launchHealthNoticeShown;
    static const std::array<std::string, 4> s_essentialAotDlls;
    static const std::array<std::string, 8> s_otherAotDlls;
    static const korel::EngineReset s_reset;  // the statics above, as at a fresh start

    // Boot.
    korel::Routine BootAndStartGame();

    // Roots, path resolution and file maps.
    static korel::Routine InvokeMd5MapManagerLoad();
    static korel::Routine LoadBuiltinMd5MapIfNeeded();
    static bool IsBuiltinFullAbmd5MapPath(const std::string& loadedPath);
    static bool TryParseMd5Map(const std::string& text, const std::string& location, std::shared_ptr<Md5Map>& map);
    static void ClearLocalMd5Map();
    static bool TryGetMd5Name(const std::string& key, const std::shared_ptr<Md5Map>& md5Map,
                              std::optional<std::string>& md5Name);
    static bool TryGetMd5Name(const std::string& key, std::optional<std::string>& md5Name);
    static bool TryGetLaunchMd5Name(const std::string& key, const std::shared_ptr<Md5Map>& md5Map,
                                    std::optional<std::string>& md5Name);
    static bool TryGetLaunchMd5Name(const std::string& key, std::optional<std::string>& md5Name);
    std::string GetWebRequestPath(const std::string& asset) const;
    static std::string GetAotUpdateRootPath();
    static std::string GetLaunchPatchLocalPath(const std::string& mappedRelativePath, bool mustExist);
    static std::string GetDataRootFlatAssetPath(const std::string& asset);
    static std::string GetBuiltinDataRootUrl(const std::string& relativePath);
    static std::string ToStreamingAssetRequestUrl(const std::string& url);
    static std::string NormalizeDir(const std::string& path);
    static std::string NormalizePath(const std::string& path);
    static bool IsWebRequestPath(const std::string& path);

    // Launch archives: loader, registry and unload.
    static void UnloadLaunchAssetBundles(const std::set<std::string>* keepKeys);
    korel::Routine DownLoadAB(std::function<void()> onDownloadComplete);
    static korel::Routine LoadLaunchAssetBundle(std::string path, std::function<void(LaunchAssetBundle)> onLoaded);
    static uint32_t DetectLaunchAssetBundleOffset(const std::string& path);
    static int32_t DetectLaunchAssetBundleOffset(const std::vector<uint8_t>* bytes);
    static int32_t DetectLaunchAssetBundleOffset(const std::vector<uint8_t>& bytes, int32_t length);
    static bool HasKorelFsHeader(const std::vector<uint8_t>* bytes, int32_t offset);
    static korel::Routine LoadAssetBundleFromBytes(std::shared_ptr<const std::vector<uint8_t>> bytes, int32_t offset,
                                                   std::function<void(LaunchAssetBundle)> onLoaded);
    korel::Routine InvokeWxCompatDownloadAndLoad(std::string url, std::string key);

    // Game start: supplementary metadata, logic assembly, main scene and deferred unload.
    korel::Routine StartGameCoroutine();
    korel::Routine TryLoadSupplementaryMetadataCoroutine(LaunchAssetBundle dllAB);
    void LoadSingleMetadata(const LaunchAssetBundle& ab, const std::string& dllName);
    void OnSceneLoadedForDeferredUnload(korel::Scene& scene, korel::LoadSceneMode mode);
    korel::Routine DeferredUnloadAfterMainSceneLoaded();

    // Fetches, downloads and MD5 checks.
    static korel::Routine ReadText(std::string url, std::function<void(const std::string&)> onLoaded);
    // `expectedSize`: the size the patch lists (0 or less: unknown); a larger download fails as it passes it.
    static korel::Routine DownloadAndVerifyLaunchFile(std::string url, std::string savePath, std::string md5,
                                                      std::function<void(bool)> onFailed, int64_t expectedSize = 0);
    static korel::Routine VerifyStreamingAssetMd5(std::string relativePath, std::string expectedMd5,
                                                  std::function<void(bool)> onResult);
    static bool VerifyFileMd5(const std::string& path, const std::string& expectedMd5,
                              const std::atomic<bool>* stop = nullptr);
    // VerifyFileMd5 on a worker thread, for routines that must not stall their frame on a large file.
    static korel::WorkerJob<bool> VerifyFileMd5OnWorker(std::string path, std::string expectedMd5);
    static bool VerifyBytesMd5(const std::vector<uint8_t>* data, const std::string& expectedMd5);
    // The check of a finished download against the digest its transfer made while writing it; none when that
    // digest does not cover the file as it stands (a local file, a size that differs), which is then read again.
    static std::optional<bool> MatchWrittenMd5(const korel::WebRequest& request, const std::string& path,
                                               const std::string& expectedMd5);

    // Launch version info.
    korel::Routine LoadLaunchVersionInfo(std::function<void(std::shared_ptr<LaunchVersionInfo>)> onLoaded);
    static std::optional<std::string> TryLoadPersistentPlatformVersionText();
    static std::string GetJsonString(const nlohmann::json* data, const std::string& key);

    // Launcher self-update and Android restart.
    korel::Routine CheckAndUpdateAotUpdaterThenRestart(std::function<void(bool)> onFinished);
    korel::Routine TryCheckAndUpdateAotUpdaterOnce(std::function<void(bool)> onRestarted,
                                                   std::function<void(bool)> onDownloadFailed);
    // The steps of one attempt, in their order (LoadDll_SelfUpdate.cpp).
    struct SelfUpdateAttempt;
    korel::Routine ResumePendingLaunchInstall(std::shared_ptr<SelfUpdateAttempt> attempt);
    korel::Routine FetchLaunchPatch(std::shared_ptr<SelfUpdateAttempt> attempt);
    static bool PrepareSelfUpdateFolders(SelfUpdateAttempt& attempt);
    korel::Routine DownloadLaunchMap(std::shared_ptr<SelfUpdateAttempt> attempt);
    static korel::Routine KeepCurrentAotUpdater(std::shared_ptr<SelfUpdateAttempt> attempt);
    korel::Routine DownloadAotUpdaterArchive(std::shared_ptr<SelfUpdateAttempt> attempt);
    static korel::Routine InstallDownloadedAotUpdater(std::shared_ptr<SelfUpdateAttempt> attempt);
    static void ApplyLaunchMd5Map(const std::string& tmpMapPath, const std::string& mapDstPath);
    static void CopyFileIfDifferent(const std::string& sourcePath, const std::string& dstPath);
    static void InvokeMainRestartAndroid();
    static void RestartAndroidFromLaunch();
    // The install of a downloaded launcher-update archive, recorded before its first file is written so that an
    // interrupted one is finished at a later start (LoadDll_SelfUpdateInstall.cpp).
    struct LaunchInstall {
        std::string md5;          // the archive's expected MD5
        std::string fileName;     // its download name: staged in the scratch folder, installed under the patch root
        std::string mappedPath;   // the mapped copy under the patch root; empty for none
        std::string mapFileName;  // the downloaded map in the scratch folder; empty for none
        std::string mapMd5;
    };
    static std::string GetSelfUpdateScratchPath();
    static korel::Routine FinishPendingLaunchInstall(std::function<void(bool)> onInstalled);
    static void InstallLaunchAotUpdate(const LaunchInstall& install);
    static bool RunLaunchInstall(const LaunchInstall& install, bool checkStaged);
    static korel::Routine SweepStaleTemporaryFiles();
    static bool CanWriteAotUpdateRoot(bool logError);

    // Launcher-update patch entries and local-copy check.
    static korel::Routine NeedUpdateAotUpdaterCoroutine(LaunchPatchFile remoteFile, std::function<void(bool)> onFinished);
    static std::optional<LaunchPatchFile> FindAotUpdateFile(const LaunchPatchVersion* version,
                                                            const std::string& mappedPath);
    static std::optional<LaunchPatchFile> FindAbMd5MapFile(const LaunchPatchVersion* version);
    static std::string GetLaunchDownloadFileName(const LaunchPatchFile& file);
    static std::optional<std::string> TryReadAotUpdateMappedPath(const std::string& mapPath);

    // Start-up update through the launcher-update assembly.
    korel::Routine RunAotStartupUpdateWithRetry(std::function<void(bool)> onAnyDownloaded);
    korel::Routine LoadAotUpdateAssemblyAndRun(std::function<void(bool)> onComplete);
    korel::Routine RunAotBootstrap(std::function<void(bool)> onComplete);
    static void CacheAotUpdateMethods(const korel::Type* bootstrapType);
    static bool InvokeAotHasStartupUpdateFailed();
    static void InvokeAotResetStartupUpdateFailure();
    static bool InvokeAotDidDownloadStartupUpdate();
};
