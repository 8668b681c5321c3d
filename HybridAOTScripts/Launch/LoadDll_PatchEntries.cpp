// Launcher-update patch entries and the local-copy check.
#include "Launch/LoadDll.h"
#include "Launch/LoadDll_FileMapText.h"
#include "Launch/LoadDll_PathSafety.h"

#include <korel/log/Log.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The text after the last folder separator; either slash counts, so that no folder reaches a download name.
std::string FileNamePart(const std::string& path)
{
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension with its dot, empty when the file name has none (or ends with the dot).
std::string ExtensionOf(const std::string& path)
{
    std::string name = FileNamePart(path);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return "";
    return name.substr(dot);
}

constexpr const char* kAotUpdateLogicalPath = "launch/launchaotupdate.korel3d";
constexpr const char* kAotUpdateFileName = "launchaotupdate.korel3d";
constexpr const char* kAotUpdatePathSuffix = "/launch/launchaotupdate.korel3d";
// The built-in platform copies, in the order they are tried ("window", not "windows").
const char* const kBuiltinAotUpdateCopies[] = {
    "platformassets/android/launch/launchaotupdate.korel3d",
    "platformassets/ios/launch/launchaotupdate.korel3d",
    "platformassets/webgl/launch/launchaotupdate.korel3d",
    "platformassets/window/launch/launchaotupdate.korel3d",
};

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The file-name part of a normalised path: the text after its last "/".
std::string NormalizedFileName(const std::string& p)
{
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A mapped path must name a file under the patch root: not the root itself, not a folder (one ending in "/", the
// launch copy's "launch", one already on disk) and not a path through a file (the launch copy, the map, a file
// already on disk). The install would otherwise stop half way, after the archive and its launch copy.
bool NamesAFolder(const std::string& mapped, const fs::path& patchRoot, const std::string& mapFileName)
{
    if (mapped.back() == '/') return true;
    const std::string rel = fs::path(mapped).lexically_normal().generic_string();
    if (rel.empty() || rel == "." || rel.back() == '/') return true;
    if (rel == "launch" || StartsWith(rel, std::string(kAotUpdateLogicalPath) + "/") ||
        StartsWith(rel, mapFileName + "/"))
        return true;
    std::error_code ec;
    const fs::path full = patchRoot / rel;
    if (fs::is_directory(full, ec)) return true;
    for (fs::path p = full.parent_path(); p != patchRoot && p.has_relative_path(); p = p.parent_path())
        if (fs::exists(p, ec) && !fs::is_directory(p, ec)) return true;
    return false;
}

}  // namespace

std::optional<LoadDll::LaunchPatchFile> LoadDll::FindAbMd5MapFile(const LaunchPatchVersion* version)
{
    if (!version || !version->files) return std::nullopt;
    const std::string mapName = std::string(AbMd5MapFileName) + AbMd5MapFileExt;
    for (const auto& entry : *version->files)
        if (entry && NormalizePath(entry->path) == mapName) return entry;
    return std::nullopt;
}

std::optional<LoadDll::LaunchPatchFile> LoadDll::FindAotUpdateFile(const LaunchPatchVersion* version,
                                                                   const std::string& mappedPath)
{
    if (!version || !version->files) return std::nullopt;
    std::string m = NormalizePath(mappedPath);
    std::string mName = m.empty() ? "" : NormalizedFileName(m);
    for (const auto& entry : *version->files) {
        if (!entry || entry->path.empty()) continue;
        std::string p = NormalizePath(entry->path);
        std::string n = NormalizedFileName(p);
        if (p == kAotUpdateLogicalPath || EndsWith(p, kAotUpdatePathSuffix) || n == kAotUpdateFileName ||
            (!m.empty() && p == m) || (!mName.empty() && n == mName))
            return entry;
    }
    return std::nullopt;
}

std::optional<std::string> LoadDll::TryReadAotUpdateMappedPath(const std::string& mapPath)
{
    std::error_code ec;
    if (mapPath.empty() || !fs::is_regular_file(mapPath, ec)) return std::nullopt;
    // Members in file order.
    std::vector<std::pair<std::string, std::string>> members;
    try {
        std::ifstream in(mapPath, std::ios::binary);
        if (!in) throw std::runtime_error(mapPath + ": cannot be read");
        std::ostringstream text;
        text << in.rdbuf();
        auto parsed = ParseFileMapText(std::move(text).str());
        if (!parsed) return std::nullopt;
        members = std::move(*parsed);
    } catch (const std::exception& e) {
        korel::Log::Warning(std::string(LogTag) + " parse updated md5 map failed: " + e.what());
        return std::nullopt;
    }
    std::optional<std::string> result;
    for (auto& [key, value] : members)
        if (key == kAotUpdateLogicalPath) {
            result = NormalizePath(value);
            break;
        }
    if (!result)
        for (auto& [key, value] : members) {
            std::string k = NormalizePath(key);
            if (k == kAotUpdateLogicalPath || EndsWith(k, kAotUpdatePathSuffix)) {
                result = NormalizePath(value);
                break;
            }
        }
    if (result && !result->empty() &&
        (IsEscapingRelativePath(*result) || NamesAFolder(*result, fs::path(GetAotUpdateRootPath()), LaunchMd5MapFileName)))
        return std::nullopt;
    return result;
}

korel::Routine LoadDll::NeedUpdateAotUpdaterCoroutine(LaunchPatchFile remoteFile, std::function<void(bool)> onFinished)
{
    auto report = [&](bool stale) {
        if (onFinished) onFinished(stale);
    };
    if (remoteFile.md5.empty()) {
        report(true);
        co_return;
    }

    // The copy that the loaded local map names.
    std::optional<std::string> name;
    std::string entryPath = NormalizePath(remoteFile.path);
    if (!TryGetLaunchMd5Name(kAotUpdateLogicalPath, name) && !entryPath.empty()) TryGetLaunchMd5Name(entryPath, name);
    // A copy may be large: its digest runs on a worker while this routine waits.
    if (name) {
        std::string local = GetLaunchPatchLocalPath(*name, true);
        if (!local.empty()) {
            korel::WorkerJob<bool> check = VerifyFileMd5OnWorker(local, remoteFile.md5);
            if (co_await check) {
                report(false);
                co_return;
            }
        }
    }

    // The file that an earlier install left under its MD5 name (never a path outside the patch root).
    std::string byMd5Name = remoteFile.md5 + ExtensionOf(remoteFile.path);
    std::string byMd5 = (fs::path(GetAotUpdateRootPath()) / byMd5Name).string();
    std::error_code ec;
    if (!IsEscapingRelativePath(byMd5Name) && fs::is_regular_file(byMd5, ec)) {
        korel::WorkerJob<bool> check = VerifyFileMd5OnWorker(byMd5, remoteFile.md5);
        if (co_await check) {
            report(false);
            co_return;
        }
    }

    // The built-in copies: the plain one, then the four platform copies.
    korel::RoutineResult<bool> matched(false);
    co_await VerifyStreamingAssetMd5(kAotUpdateLogicalPath, remoteFile.md5, matched.Callback());
    if (*matched) {
        report(false);
        co_return;
    }
    for (const char* copy : kBuiltinAotUpdateCopies) {
        *matched = false;
        co_await VerifyStreamingAssetMd5(copy, remoteFile.md5, matched.Callback());
        if (*matched) {
            report(false);
            co_return;
        }
    }
    report(true);
}

std::string LoadDll::GetLaunchDownloadFileName(const LaunchPatchFile& file)
{
    std::string ext = ExtensionOf(file.path);
    if (ext == AbMd5MapFileExt) {
        std::string name = FileNamePart(file.path);
        return name.substr(0, name.size() - ext.size()) + "_" + file.md5 + ext;
    }
    return file.md5 + ext;
}
