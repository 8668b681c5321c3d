// Launcher self-update and Android restart.
#include "Launch/LoadDll.h"
#include "Launch/LoadDll_PathSafety.h"
#include "Launch/LoadDll_VersionInfo.h"

#include <korel/core/TextCase.h>
#include <korel/log/Log.h>
#include <korel/platform/AndroidJava.h>
#include <korel/platform/Application.h>
#include <korel/platform/DurableFile.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Full form of a path with "/" separators, for comparing two paths that may name one file.
std::string FullForm(const std::string& path)
{
    std::string s = fs::absolute(fs::path(path)).lexically_normal().string();
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace

// Every file installed here replaces its destination in one step (see DurableFile): a kill at any moment leaves
// either the old or the new content, so a stale map is never deleted ahead of its replacement.
void LoadDll::ApplyLaunchMd5Map(const std::string& tmpMapPath, const std::string& mapDstPath)
{
    if (tmpMapPath.empty() || mapDstPath.empty()) return;
    std::error_code ec;
    if (!fs::is_regular_file(tmpMapPath, ec)) return;
    fs::path dst(mapDstPath);
    if (dst.has_parent_path()) fs::create_directories(dst.parent_path());
    korel::DurableFile::Move(tmpMapPath, mapDstPath);
}

void LoadDll::CopyFileIfDifferent(const std::string& sourcePath, const std::string& dstPath)
{
    std::string src = FullForm(sourcePath), dst = FullForm(dstPath);
    if (src == dst) return;
    if (korel::AsciiEqualsIgnoreCase(src, dst)) {
        // Paths that differ only in letter case name one file only where the file system ignores case; on a
        // case-sensitive one they are two files and the copy is still made.
        std::error_code ec;
        if (fs::equivalent(src, dst, ec)) return;
    }
    // A twin of the archive, not a second copy of its bytes: nothing under the patch root writes a file in place.
    korel::DurableFile::LinkOrCopy(sourcePath, dstPath);
}

void LoadDll::InvokeMainRestartAndroid() { RestartAndroidFromLaunch(); }

void LoadDll::RestartAndroidFromLaunch()
{
    // Without the Java bridge (every platform but Android) the engine restarts the app itself.
    if (!korel::AndroidJavaAvailable()) {
        korel::Application::Restart();
        return;
    }
    // Every handle is released when it goes out of scope, also after an error.
    korel::AndroidJavaClass player(korel::kPlayerJavaClass);
    korel::AndroidJavaObject activity = player.GetStatic<korel::AndroidJavaObject>("currentActivity");
    korel::AndroidJavaObject packageManager = activity.Call<korel::AndroidJavaObject>("getPackageManager");
    korel::AndroidJavaObject intent =
        packageManager.Call<korel::AndroidJavaObject>("getLaunchIntentForPackage", korel::Application::identifier());
    intent.Call<korel::AndroidJavaObject>("setFlags", int32_t(0x10008000));
    activity.Call("startActivity", intent);
    activity.Call("finish");
    korel::AndroidJavaClass process("android.os.Process");
    int32_t pid = process.CallStatic<int32_t>("myPid");
    process.CallStatic("killProcess", pid);
}

// What the steps of one self-update attempt share. A step that ends the attempt sets `ended` after its last line and
// report; the later steps then do not run.
struct LoadDll::SelfUpdateAttempt {
    std::function<void(bool)> onRestarted, onDownloadFailed;
    bool ended = false;
    std::shared_ptr<LaunchVersionInfo> info;
    LaunchPatchVersion remotePatch;
    fs::path updateRoot, tmpRoot;
    std::optional<LaunchPatchFile> mapFile;
    std::string tmpMapPath, mapDstPath, mappedAotUpdatePath, mapName;
    std::optional<LaunchPatchFile> updateFile;
    std::string updateFileName;

    void ReportRestarted(bool v)
    {
        if (onRestarted) onRestarted(v);
    }
    void ReportDownloadFailed(bool v)
    {
        if (onDownloadFailed) onDownloadFailed(v);
    }
    // A file that cannot be written (a full disk, a read-only folder) ends the attempt with one clear line; an
    // install it interrupted is finished at a later start.
    void EndOnWriteError(const fs::filesystem_error& e)
    {
        korel::Log::Error(std::string(LogTag) + " launchaotupdate self update cannot write: " + e.path1().string() +
                          " error:" + e.code().message());
        ended = true;
    }
    void RestartAfterInstall()
    {
        korel::Log::Info(std::string(LogTag) + " launchaotupdate updated, restart android.");
        ReportRestarted(true);
        InvokeMainRestartAndroid();
        ended = true;
    }
};

// The steps run inline (`co_await step`), so the attempt takes the frames it took as one routine.
korel::Routine LoadDll::TryCheckAndUpdateAotUpdaterOnce(std::function<void(bool)> onRestarted,
                                                        std::function<void(bool)> onDownloadFailed)
{
    auto attempt = std::make_shared<SelfUpdateAttempt>();
    attempt->onRestarted = std::move(onRestarted);
    attempt->onDownloadFailed = std::move(onDownloadFailed);
    attempt->ReportRestarted(false);
    attempt->ReportDownloadFailed(false);

    korel::Routine resume = ResumePendingLaunchInstall(attempt);
    co_await resume;
    if (attempt->ended) co_return;
    korel::Routine fetchPatch = FetchLaunchPatch(attempt);
    co_await fetchPatch;
    if (attempt->ended || !PrepareSelfUpdateFolders(*attempt)) co_return;
    korel::Routine downloadMap = DownloadLaunchMap(attempt);
    co_await downloadMap;
    if (attempt->ended) co_return;
    korel::Routine keepCurrent = KeepCurrentAotUpdater(attempt);
    co_await keepCurrent;
    if (attempt->ended) co_return;
    korel::Routine downloadArchive = DownloadAotUpdaterArchive(attempt);
    co_await downloadArchive;
    if (attempt->ended) co_return;
    korel::Routine install = InstallDownloadedAotUpdater(attempt);
    co_await install;
}

// An install that an earlier process began is finished before anything is fetched; the restart then runs it.
korel::Routine LoadDll::ResumePendingLaunchInstall(std::shared_ptr<SelfUpdateAttempt> attempt)
{
    korel::RoutineResult<bool> resumed(false);
    try {
        co_await FinishPendingLaunchInstall(resumed.Callback());
    } catch (const fs::filesystem_error& e) {
        attempt->EndOnWriteError(e);
        co_return;
    }
    if (*resumed) attempt->RestartAfterInstall();
}

// The version info, then the remote patch it points to.
korel::Routine LoadDll::FetchLaunchPatch(std::shared_ptr<SelfUpdateAttempt> attempt)
{
    korel::RoutineResult<std::shared_ptr<LaunchVersionInfo>> versionInfo;
    co_await StartRoutine(LoadLaunchVersionInfo(versionInfo.Callback()));
    attempt->info = *versionInfo;
    const std::shared_ptr<LaunchVersionInfo>& info = attempt->info;
    if (!info || info->logicVersion.empty() || info->resUrl.empty()) {
        korel::Log::Warning(std::string(LogTag) + " skip launchaotupdate self update, version info missing.");
        attempt->ended = true;
        co_return;
    }

    const std::string remotePatchUrl = info->resUrl + info->logicVersion + "/" + PatchJson;
    korel::RoutineResult<std::optional<std::string>> remotePatchJson;
    co_await StartRoutine(ReadText(remotePatchUrl, remotePatchJson.Callback()));
    if (!*remotePatchJson || (*remotePatchJson)->empty()) {
        korel::Log::Warning(std::string(LogTag) + " launchaotupdate self update remote patch missing: " + remotePatchUrl);
        attempt->ReportDownloadFailed(true);
        attempt->ended = true;
        co_return;
    }

    try {
        attempt->remotePatch = ParseLaunchPatchVersion(**remotePatchJson);
    } catch (const std::exception& e) {
        korel::Log::Warning(std::string(LogTag) + " parse remote patch failed: " + e.what());
        attempt->ended = true;
    }
}

// A fresh scratch folder and the patch root. False (the attempt ended) when they cannot be written.
bool LoadDll::PrepareSelfUpdateFolders(SelfUpdateAttempt& attempt)
{
    attempt.updateRoot = GetAotUpdateRootPath();
    attempt.tmpRoot = GetSelfUpdateScratchPath();
    try {
        if (fs::exists(attempt.tmpRoot)) fs::remove_all(attempt.tmpRoot);
        fs::create_directories(attempt.tmpRoot);
        fs::create_directories(attempt.updateRoot);
    } catch (const fs::filesystem_error& e) {
        attempt.EndOnWriteError(e);
        return false;
    }
    return true;
}

// The map the patch lists, into the scratch folder, and the archive's mapped path from it. A patch without one
// goes on with the archive's fallback path only.
korel::Routine LoadDll::DownloadLaunchMap(std::shared_ptr<SelfUpdateAttempt> attempt)
{
    attempt->mapFile = FindAbMd5MapFile(&attempt->remotePatch);
    const std::optional<LaunchPatchFile>& mapFile = attempt->mapFile;
    if (!mapFile || mapFile->md5.empty()) {
        korel::Log::Warning(std::string(LogTag) + " remote patch has no abmd5map, save launchaotupdate fallback path only.");
        co_return;
    }
    attempt->mapName = std::string(AbMd5MapFileName) + "_" + mapFile->md5 + AbMd5MapFileExt;
    if (IsEscapingRelativePath(attempt->mapName)) {
        attempt->ReportDownloadFailed(true);
        attempt->ended = true;
        co_return;
    }
    attempt->tmpMapPath = (attempt->tmpRoot / attempt->mapName).string();
    korel::RoutineResult<bool> failed(false);
    co_await StartRoutine(DownloadAndVerifyLaunchFile(attempt->info->resUrl + attempt->remotePatch.ver + "/" +
                                                          attempt->mapName,
                                                      attempt->tmpMapPath, mapFile->md5, failed.Callback(), mapFile->size));
    if (*failed) {
        attempt->ReportDownloadFailed(true);
        attempt->ended = true;
        co_return;
    }
    attempt->mapDstPath = (attempt->updateRoot / LaunchMd5MapFileName).string();
    attempt->mappedAotUpdatePath = TryReadAotUpdateMappedPath(attempt->tmpMapPath).value_or("");
}

// Ends the attempt when the patch lists no archive, or when the installed one is current: then only the map is
// moved into place.
korel::Routine LoadDll::KeepCurrentAotUpdater(std::shared_ptr<SelfUpdateAttempt> attempt)
{
    attempt->updateFile = FindAotUpdateFile(&attempt->remotePatch, attempt->mappedAotUpdatePath);
    if (!attempt->updateFile || attempt->updateFile->md5.empty()) {
        korel::Log::Info(std::string(LogTag) + " remote patch has no launchaotupdate, continue normal startup. mapped:" +
                         attempt->mappedAotUpdatePath);
        attempt->ended = true;
        co_return;
    }

    korel::RoutineResult<bool> needUpdate(true);
    co_await NeedUpdateAotUpdaterCoroutine(*attempt->updateFile, needUpdate.Callback());
    if (*needUpdate) co_return;
    korel::WorkerJob<void> applyMap([tmpMapPath = attempt->tmpMapPath, mapDstPath = attempt->mapDstPath](const std::atomic<bool>&) {
        ApplyLaunchMd5Map(tmpMapPath, mapDstPath);
    });
    try {
        co_await applyMap;
    } catch (const fs::filesystem_error& e) {
        attempt->EndOnWriteError(e);
        co_return;
    }
    korel::Log::Info(std::string(LogTag) + " launchaotupdate is up to date: " + attempt->updateFile->md5);
    attempt->ended = true;
}

// The archive, into the scratch folder under its download name, checked against its MD5.
korel::Routine LoadDll::DownloadAotUpdaterArchive(std::shared_ptr<SelfUpdateAttempt> attempt)
{
    const LaunchPatchFile& updateFile = *attempt->updateFile;
    attempt->updateFileName = GetLaunchDownloadFileName(updateFile);
    if (IsEscapingRelativePath(attempt->updateFileName)) {
        attempt->ReportDownloadFailed(true);
        attempt->ended = true;
        co_return;
    }
    const fs::path tmpUpdatePath = attempt->tmpRoot / attempt->updateFileName;
    try {
        fs::create_directories(tmpUpdatePath.parent_path());
    } catch (const fs::filesystem_error& e) {
        attempt->EndOnWriteError(e);
        co_return;
    }
    korel::RoutineResult<bool> failed(false);
    co_await StartRoutine(DownloadAndVerifyLaunchFile(attempt->info->resUrl + attempt->remotePatch.ver + "/" +
                                                          attempt->updateFileName,
                                                      tmpUpdatePath.string(), updateFile.md5, failed.Callback(),
                                                      updateFile.size));
    if (*failed) {
        attempt->ReportDownloadFailed(true);
        attempt->ended = true;
    }
}

// Install, on a worker: the archive under its download name, its launch copy, its mapped copy, the map. Each file
// replaces its destination in one step, and the install is recorded first, so a kill at any moment leaves whole
// files and a later start finishes what was begun.
korel::Routine LoadDll::InstallDownloadedAotUpdater(std::shared_ptr<SelfUpdateAttempt> attempt)
{
    LaunchInstall install{attempt->updateFile->md5, attempt->updateFileName, attempt->mappedAotUpdatePath,
                          attempt->tmpMapPath.empty() ? "" : attempt->mapName, attempt->mapFile ? attempt->mapFile->md5 : ""};
    // A mapped path through the archive's own file would need that file to be a folder.
    if (attempt->mappedAotUpdatePath.rfind(attempt->updateFileName + "/", 0) == 0) install.mappedPath.clear();
    korel::WorkerJob<void> installJob([install](const std::atomic<bool>&) { InstallLaunchAotUpdate(install); });
    try {
        co_await installJob;
    } catch (const fs::filesystem_error& e) {
        attempt->EndOnWriteError(e);
        co_return;
    }
    attempt->RestartAfterInstall();
}
