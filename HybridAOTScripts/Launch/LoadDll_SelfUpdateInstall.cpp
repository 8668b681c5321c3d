// Installing a downloaded launcher-update archive so that no interruption loses it.
//
// Before its first file is written, an install leaves a record of what it installs beside the scratch folder.
// The staged files stay in the scratch folder until they are moved into place, and the scratch folder is only
// wiped by an attempt that found no record, so a later start can always finish an interrupted install from them
// (or, when they are gone, leave the old install as it is). The record goes when the install is complete.
#include "Launch/LoadDll.h"
#include "Launch/LoadDll_PathSafety.h"

#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/platform/DurableFile.h>
#include <korel/scene/JsonParse.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallRecordName = "launchaotupdate.install";
constexpr size_t kInstallRecordLimit = 64 * 1024;

// (Templates over the launcher's private install type, which only its members name.)
template <class Install>
std::string RecordText(const Install& i)
{
    return nlohmann::json{{"md5", i.md5}, {"file", i.fileName}, {"mapped", i.mappedPath}, {"map", i.mapFileName},
                          {"mapMd5", i.mapMd5}}
        .dump();
}

// The record as written by RecordText; none for anything else, including names that would lead out of the
// scratch folder or the patch root.
template <class Install>
std::optional<Install> ParseRecord(const std::string& text)
{
    if (text.size() > kInstallRecordLimit) return std::nullopt;
    nlohmann::json j;
    try {
        j = korel::ParseJson(text);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!j.is_object()) return std::nullopt;
    auto member = [&](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    Install i;
    if (!member("md5", i.md5) || !member("file", i.fileName) || !member("mapped", i.mappedPath) ||
        !member("map", i.mapFileName) || !member("mapMd5", i.mapMd5))
        return std::nullopt;
    if (i.md5.empty() || i.fileName.empty() || IsEscapingRelativePath(i.fileName) || IsEscapingRelativePath(i.mappedPath) ||
        IsEscapingRelativePath(i.mapFileName) || (!i.mapFileName.empty() && i.mapMd5.empty()))
        return std::nullopt;
    return i;
}

std::optional<std::string> ReadWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

enum class Resume { Finished, Unreadable, Lost };

}  // namespace

std::string LoadDll::GetSelfUpdateScratchPath()
{
    return (fs::path(korel::Application::persistentDataPath()) / "tmpDL" / AotUpdateRootDirName / AotUpdateAssetKey).string();
}

// Runs on a worker: records the install, then carries it out.
void LoadDll::InstallLaunchAotUpdate(const LaunchInstall& install)
{
    const fs::path scratch = GetSelfUpdateScratchPath();
    korel::DurableFile::Write((scratch.parent_path() / kInstallRecordName).string(), RecordText(install));
    RunLaunchInstall(install, false);
}

// Runs on a worker. With `checkStaged` (finishing an earlier process's install) the staged files are checked
// against their MD5 first. False when the staged archive is gone and no installed copy holds it: nothing was
// written and the install cannot be finished.
bool LoadDll::RunLaunchInstall(const LaunchInstall& install, bool checkStaged)
{
    const fs::path root = GetAotUpdateRootPath();
    const fs::path scratch = GetSelfUpdateScratchPath();
    const fs::path staged = scratch / install.fileName;
    const fs::path source = root / install.fileName;
    std::error_code ec;
    if (fs::is_regular_file(staged, ec) && (!checkStaged || VerifyFileMd5(staged.string(), install.md5))) {
        fs::create_directories(source.parent_path());
        korel::DurableFile::Move(staged.string(), source.string());
    } else if (!VerifyFileMd5(source.string(), install.md5)) {
        return false;
    }

    const fs::path launchCopy = root / "launch" / "launchaotupdate.korel3d";
    fs::create_directories(launchCopy.parent_path());
    CopyFileIfDifferent(source.string(), launchCopy.string());
    if (!install.mappedPath.empty()) {
        const fs::path mappedCopy = root / install.mappedPath;
        fs::create_directories(mappedCopy.parent_path());
        CopyFileIfDifferent(source.string(), mappedCopy.string());
    }
    if (!install.mapFileName.empty()) {
        // Gone or changed when an earlier process had already moved it into place.
        const fs::path stagedMap = scratch / install.mapFileName;
        if (!checkStaged || VerifyFileMd5(stagedMap.string(), install.mapMd5))
            ApplyLaunchMd5Map(stagedMap.string(), (root / LaunchMd5MapFileName).string());
    }
    korel::DurableFile::Remove((scratch.parent_path() / kInstallRecordName).string());
    return true;
}

korel::Routine LoadDll::FinishPendingLaunchInstall(std::function<void(bool)> onInstalled)
{
    const fs::path record = fs::path(GetSelfUpdateScratchPath()).parent_path() / kInstallRecordName;
    std::error_code ec;
    if (!fs::exists(record, ec)) {
        if (onInstalled) onInstalled(false);
        co_return;
    }
    korel::WorkerJob<Resume> job([record](const std::atomic<bool>&) {
        std::optional<std::string> text = ReadWhole(record);
        std::optional<LaunchInstall> install = text ? ParseRecord<LaunchInstall>(*text) : std::nullopt;
        if (install && RunLaunchInstall(*install, true)) return Resume::Finished;
        korel::DurableFile::Remove(record.string());
        return install ? Resume::Lost : Resume::Unreadable;
    });
    Resume outcome = co_await job;
    if (outcome == Resume::Unreadable)
        korel::Log::Warning(std::string(LogTag) + " unreadable launchaotupdate install record removed: " + record.string());
    else if (outcome == Resume::Lost)
        korel::Log::Warning(std::string(LogTag) + " interrupted launchaotupdate install lost its files, download again.");
    else
        korel::Log::Info(std::string(LogTag) + " finished an interrupted launchaotupdate install.");
    if (onInstalled) onInstalled(outcome == Resume::Finished);
}

korel::Routine LoadDll::SweepStaleTemporaryFiles()
{
    const std::string patchRoot = GetAotUpdateRootPath();
    const std::string scratchRoot = (fs::path(korel::Application::persistentDataPath()) / "tmpDL").string();
    korel::WorkerJob<int> sweep([patchRoot, scratchRoot](const std::atomic<bool>&) {
        return korel::DurableFile::SweepStaleTemporaries(patchRoot) + korel::DurableFile::SweepStaleTemporaries(scratchRoot);
    });
    int removed = co_await sweep;
    if (removed > 0)
        korel::Log::Info(std::string(LogTag) + " removed " + std::to_string(removed) + " stale temporary files.");
}

bool LoadDll::CanWriteAotUpdateRoot(bool logError)
{
    // The patch root, or the nearest folder above it that exists (a fresh persistent folder has none yet).
    fs::path folder = GetAotUpdateRootPath();
    std::error_code ec;
    while (!fs::is_directory(folder, ec)) {
        fs::path parent = folder.parent_path();
        if (parent.empty()) parent = ".";  // a relative root starts in the working folder
        if (parent == folder) break;
        folder = parent;
    }
    // A probe named like DurableFile's temporaries, so that one left by a kill is swept at the next start.
    std::string name = (folder / ".aotupdate.tmp-XXXXXX").string();
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(buf.data());
        return true;
    }
    int err = errno;
    if (logError)
        korel::Log::Error(std::string(LogTag) + " the persistent data folder cannot be written, no update can be installed: " +
                          folder.string() + " error:" + std::strerror(err));
    return false;
}
