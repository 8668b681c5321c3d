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
    korel::DurableFile::Copy(sourcePath, dstPath);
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

korel::Routine LoadDll::TryCheckAndUpdateAotUpdaterOnce(std::function<void(bool)> onRestarted,
                                                        std::function<void(bool)> onDownloadFailed)
{
    auto reportRestarted = [&](bool v) {
        if (onRestarted) onRestarted(v);
    };
    auto reportDownloadFailed = [&](bool v) {
        if (onDownloadFailed) onDownloadFailed(v);
    };
    auto restartAfterInstall = [&] {
        korel::Log::Info(std::string(LogTag) + " launchaotupdate updated, restart android.");
        reportRestarted(true);
        InvokeMainRestartAndroid();
    };
    // A file that cannot be written (a full disk, a read-only folder) ends the attempt with one clear line; an
    // install it interrupted is finished at a later start.
    std::optional<std::string> writeError;
    auto noteWriteError = [&](const fs::filesystem_error& e) {
        writeError = std::string(LogTag) + " launchaotupdate self update cannot write: " + e.path1().string() +
                     " error:" + e.code().message();
    };
    reportRestarted(false);
    reportDownloadFailed(false);

    // An install that an earlier process began is finished before anything is fetched; the restart then runs it.
    korel::RoutineResult<bool> resumed(false);
    try {
        co_await FinishPendingLaunchInstall(resumed.Callback());
    } catch (const fs::filesystem_error& e) {
        noteWriteError(e);
    }
    if (writeError) {
        korel::Log::Error(*writeError);
        co_return;
    }
    if (*resumed) {
        restartAfterInstall();
        co_return;
    }

    korel::RoutineResult<std::shared_ptr<LaunchVersionInfo>> versionInfo;
    co_await StartRoutine(LoadLaunchVersionInfo(versionInfo.Callback()));
    const std::shared_ptr<LaunchVersionInfo> info = *versionInfo;
    if (!info || info->logicVersion.empty() || info->resUrl.empty()) {
        korel::Log::Warning(std::string(LogTag) + " skip launchaotupdate self update, version info missing.");
        co_return;
    }

    const std::string remotePatchUrl = info->resUrl + info->logicVersion + "/" + PatchJson;
    korel::RoutineResult<std::optional<std::string>> remotePatchJson;
    co_await StartRoutine(ReadText(remotePatchUrl, remotePatchJson.Callback()));
    if (!*remotePatchJson || (*remotePatchJson)->empty()) {
        korel::Log::Warning(std::string(LogTag) + " launchaotupdate self update remote patch missing: " + remotePatchUrl);
        reportDownloadFailed(true);
        co_return;
    }

    LaunchPatchVersion remotePatch;
    try {
        remotePatch = ParseLaunchPatchVersion(**remotePatchJson);
    } catch (const std::exception& e) {
        korel::Log::Warning(std::string(LogTag) + " parse remote patch failed: " + e.what());
        co_return;
    }

    const fs::path updateRoot = GetAotUpdateRootPath();
    const fs::path tmpRoot = GetSelfUpdateScratchPath();
    try {
        if (fs::exists(tmpRoot)) fs::remove_all(tmpRoot);
        fs::create_directories(tmpRoot);
        fs::create_directories(updateRoot);
    } catch (const fs::filesystem_error& e) {
        noteWriteError(e);
    }
    if (writeError) {
        korel::Log::Error(*writeError);
        co_return;
    }

    std::string tmpMapPath, mapDstPath, mappedAotUpdatePath, mapName;
    korel::RoutineResult<bool> failed(false);
    std::optional<LaunchPatchFile> mapFile = FindAbMd5MapFile(&remotePatch);
    if (!mapFile || mapFile->md5.empty()) {
        korel::Log::Warning(std::string(LogTag) + " remote patch has no abmd5map, save launchaotupdate fallback path only.");
    } else {
        mapName = std::string(AbMd5MapFileName) + "_" + mapFile->md5 + AbMd5MapFileExt;
        if (IsEscapingRelativePath(mapName)) {
            reportDownloadFailed(true);
            co_return;
        }
        tmpMapPath = (tmpRoot / mapName).string();
        co_await StartRoutine(DownloadAndVerifyLaunchFile(info->resUrl + remotePatch.ver + "/" + mapName, tmpMapPath,
                                                          mapFile->md5, failed.Callback(), mapFile->size));
        if (*failed) {
            reportDownloadFailed(true);
            co_return;
        }
        mapDstPath = (updateRoot / LaunchMd5MapFileName).string();
        mappedAotUpdatePath = TryReadAotUpdateMappedPath(tmpMapPath).value_or("");
    }

    std::optional<LaunchPatchFile> updateFile = FindAotUpdateFile(&remotePatch, mappedAotUpdatePath);
    if (!updateFile || updateFile->md5.empty()) {
        korel::Log::Info(std::string(LogTag) + " remote patch has no launchaotupdate, continue normal startup. mapped:" +
                         mappedAotUpdatePath);
        co_return;
    }

    korel::RoutineResult<bool> needUpdate(true);
    co_await NeedUpdateAotUpdaterCoroutine(*updateFile, needUpdate.Callback());
    if (!*needUpdate) {
        korel::WorkerJob<void> applyMap([tmpMapPath, mapDstPath](const std::atomic<bool>&) {
            ApplyLaunchMd5Map(tmpMapPath, mapDstPath);
        });
        try {
            co_await applyMap;
        } catch (const fs::filesystem_error& e) {
            noteWriteError(e);
        }
        if (writeError) {
            korel::Log::Error(*writeError);
            co_return;
        }
        korel::Log::Info(std::string(LogTag) + " launchaotupdate is up to date: " + updateFile->md5);
        co_return;
    }

    const std::string updateFileName = GetLaunchDownloadFileName(*updateFile);
    if (IsEscapingRelativePath(updateFileName)) {
        reportDownloadFailed(true);
        co_return;
    }
    const fs::path tmpUpdatePath = tmpRoot / updateFileName;
    try {
        fs::create_directories(tmpUpdatePath.parent_path());
    } catch (const fs::filesystem_error& e) {
        noteWriteError(e);
    }
    if (writeError) {
        korel::Log::Error(*writeError);
        co_return;
    }
    *failed = false;
    co_await StartRoutine(DownloadAndVerifyLaunchFile(info->resUrl + remotePatch.ver + "/" + updateFileName,
                                                      tmpUpdatePath.string(), updateFile->md5, failed.Callback(),
                                                      updateFile->size));
    if (*failed) {
        reportDownloadFailed(true);
        co_return;
    }

    // Install, on a worker: the archive under its download name, its launch copy, its mapped copy, the map. Each
    // file replaces its destination in one step, and the install is recorded first, so a kill at any moment
    // leaves whole files and a later start finishes what was begun.
    LaunchInstall install{updateFile->md5, updateFileName, mappedAotUpdatePath, tmpMapPath.empty() ? "" : mapName,
                          mapFile ? mapFile->md5 : ""};
    // A mapped path through the archive's own file would need that file to be a folder.
    if (mappedAotUpdatePath.rfind(updateFileName + "/", 0) == 0) install.mappedPath.clear();
    korel::WorkerJob<void> installJob([install](const std::atomic<bool>&) { InstallLaunchAotUpdate(install); });
    try {
        co_await installJob;
    } catch (const fs::filesystem_error& e) {
        noteWriteError(e);
    }
    if (writeError) {
        korel::Log::Error(*writeError);
        co_return;
    }
    restartAfterInstall();
}
