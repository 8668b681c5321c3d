// The launcher-update module: its bootstrap brings the start-up files up to date before the launch archives load.
//
// The remote list "startup.json" lies beside "patch.json" (resource URL + logic version + "/"):
//   {"files": [{"path": "launch/launchupdate.korel3d", "name": "<md5>.korel3d", "md5": "<md5>"}]}
// Each file is downloaded into the patch root under its name unless a copy with that MD5 is there already, and the
// launch map then maps its path to that name, so the launcher's next map load finds it.
#include <korel/core/TextCase.h>
#include <korel/log/Log.h>
#include <korel/net/WebRequest.h>
#include <korel/platform/Application.h>
#include <korel/platform/Digest.h>
#include <korel/platform/DurableFile.h>
#include <korel/runtime/Module.h>
#include <korel/scene/JsonParse.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kTag = "[AotUpdate] ";
constexpr const char* kFlagFile = "startup_update_failed.flag";
constexpr const char* kLaunchMap = "launch_abmd5map.bytes";
constexpr const char* kFullMap = "6716fa86a8799c699e893b43a51d30e4.bytes";
constexpr const char* kList = "startup.json";

struct StartupFile {
    std::string path, name, md5;
};

fs::path PatchRoot() { return fs::path(korel::Application::persistentDataPath()) / "AotUpdate"; }
fs::path DataRoot() { return fs::path(korel::Application::streamingAssetsPath()) / "dataroot"; }

std::optional<std::string> ReadLocal(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<json> ReadJsonObject(const fs::path& p)
{
    auto text = ReadLocal(p);
    if (!text) return std::nullopt;
    try {
        json j = korel::ParseJson(*text);
        if (j.is_object()) return j;
    } catch (const json::exception&) {
    }
    return std::nullopt;
}

// Text from outside (a list entry, a name) as it goes into an error line: cut to a length a log line can hold.
std::string Bounded(std::string text)
{
    constexpr size_t kMax = 200;
    if (text.size() > kMax) text = text.substr(0, kMax) + "...";
    return text;
}

// A folder URL as the launcher forms it: "/" between its parts and one at its end.
std::string NormalizeDir(std::string url)
{
    if (url.empty()) return url;
    std::replace(url.begin(), url.end(), '\\', '/');
    if (url.back() != '/') url.push_back('/');
    return url;
}

std::string Member(const json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string FileMd5(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    korel::Md5 md5;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) md5.Update(buf, size_t(in.gcount()));
    return korel::Md5::ToHex(md5.Final());
}

// A name from the list must stay inside the patch root.
bool IsSafeRelative(const std::string& name)
{
    if (name.empty() || name.find('\\') != std::string::npos) return false;
    fs::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p)
        if (part == ".." || part == ".") return false;
    return true;
}

// "ResUrl" from the first version text that has it, as the launcher reads it.
std::string ResourceUrl(const std::string& platform)
{
    std::vector<fs::path> candidates = {fs::path(korel::Application::persistentDataPath()) / "version.json",
                                        DataRoot() / "info" / ("version_" + platform + ".json"),
                                        DataRoot() / "info" / "version.json"};
    for (const auto& c : candidates)
        if (auto j = ReadJsonObject(c)) {
            std::string url = NormalizeDir(Member(*j, "ResUrl"));
            if (!url.empty()) return url;
        }
    return {};
}

}  // namespace

class AotUpdateBootstrap {
public:
    korel::Routine Run()
    {
        s_downloaded = false;
        std::string error;
        co_await Update(error);
        if (error.empty()) {
            s_failed = false;
            std::error_code ec;
            fs::remove(PatchRoot() / kFlagFile, ec);
            korel::Log::Info(std::string(kTag) + (s_downloaded ? "start-up files updated." : "start-up files current."));
        } else {
            korel::Log::Warning(std::string(kTag) + "start-up update failed: " + error);
            MarkFailed();
        }
    }

    static bool DidDownloadStartupUpdate() { return s_downloaded; }
    static bool HasStartupUpdateFailed() { return s_failed; }
    static void ResetStartupUpdateFailure()
    {
        s_failed = false;
        std::error_code ec;
        fs::remove(PatchRoot() / kFlagFile, ec);
    }

private:
    static void MarkFailed()
    {
        s_failed = true;
        std::error_code ec;
        fs::create_directories(PatchRoot(), ec);
        // A fresh file, never one truncated in place: a name under the patch root may be a twin of another.
        fs::remove(PatchRoot() / kFlagFile, ec);
        std::ofstream(PatchRoot() / kFlagFile) << "failed\n";
    }

    korel::Routine Update(std::string& error)
    {
        auto ver = ReadJsonObject(DataRoot() / "info" / "ver.json");
        std::string logicVersion = ver ? Member(*ver, "logicVersion") : std::string();
        std::string url = ResourceUrl(ver ? Member(*ver, "platform") : std::string());
        if (logicVersion.empty() || url.empty()) {
            error = "no logic version or resource URL in the version files";
            co_return;
        }
        const std::string base = url + logicVersion + "/";

        korel::WebRequest listRequest = korel::WebRequest::Get(base + kList);
        co_await listRequest.Send();
        if (!listRequest.succeeded()) {
            error = "cannot fetch " + Bounded(base + kList) + ": " + listRequest.error();
            co_return;
        }
        json list;
        try {
            list = korel::ParseJson(listRequest.text());
        } catch (const json::exception& e) {
            error = std::string(kList) + " does not parse: " + Bounded(e.what());
            co_return;
        }
        listRequest.Dispose();
        std::vector<StartupFile> files;
        if (!list.is_object() || !list.contains("files") || !list["files"].is_array()) {
            error = std::string(kList) + " is not a file list";
            co_return;
        }
        for (const auto& f : list["files"]) {
            StartupFile sf;
            if (f.is_object()) sf = {korel::AsciiToLower(Member(f, "path")), Member(f, "name"), korel::AsciiToLower(Member(f, "md5"))};
            if (sf.path.empty() || sf.md5.size() != 32 || !IsSafeRelative(sf.name)) {
                error = "bad entry in " + std::string(kList) + ": " + Bounded(f.dump());
                co_return;
            }
            files.push_back(sf);
        }

        std::error_code ec;
        fs::create_directories(PatchRoot(), ec);
        for (const auto& f : files) {
            fs::path dest = PatchRoot() / f.name;
            if (fs::is_regular_file(dest, ec) && FileMd5(dest) == f.md5) continue;
            fs::create_directories(dest.parent_path(), ec);
            fs::path tmp = dest;
            tmp += ".download";
            korel::WebRequest get = korel::WebRequest::GetToFile(base + f.name, tmp.string());
            co_await get.Send();
            bool ok = get.succeeded();
            std::string why = ok ? std::string() : get.error();
            get.Dispose();
            if (ok && FileMd5(tmp) != f.md5) {
                ok = false;
                why = "MD5 mismatch";
            }
            if (!ok) {
                fs::remove(tmp, ec);
                error = "cannot download " + Bounded(f.name) + ": " + why;
                co_return;
            }
            try {
                korel::DurableFile::Move(tmp.string(), dest.string());
            } catch (const std::exception& e) {
                error = std::string("cannot install ") + Bounded(f.name) + ": " + e.what();
                co_return;
            }
            s_downloaded = true;
            korel::Log::Info(std::string(kTag) + "downloaded " + Bounded(f.name));
        }
        // A map that had to change (say the launcher's self-update replaced it) is news for the launcher too:
        // only a fresh map load finds the files already in place.
        if (!files.empty() && WriteLaunchMap(files, error)) s_downloaded = true;
    }

    // The installed launch map wins over the package's full map, so a new one starts from the full map's entries.
    // True when a changed map was installed.
    static bool WriteLaunchMap(const std::vector<StartupFile>& files, std::string& error)
    {
        fs::path mapPath = PatchRoot() / kLaunchMap;
        std::optional<json> map = ReadJsonObject(mapPath);
        if (!map) map = ReadJsonObject(DataRoot() / kFullMap);
        if (!map) map = json::object();
        bool changed = false;
        for (const auto& f : files) {
            if (Member(*map, f.path.c_str()) == f.name) continue;
            (*map)[f.path] = f.name;
            changed = true;
        }
        if (!changed) return false;
        fs::path tmp = mapPath;
        tmp += ".tmp";  // this module's own scratch name, never a link of an installed file
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << map->dump();
            // The last bytes reach the file only at the close: a full disk shows there.
            out.close();
            if (!out) {
                std::error_code ec;
                fs::remove(tmp, ec);
                error = "cannot write the launch map";
                return false;
            }
        }
        try {
            korel::DurableFile::Move(tmp.string(), mapPath.string());
        } catch (const std::exception& e) {
            error = std::string("cannot install the launch map: ") + e.what();
            return false;
        }
        return true;
    }

    static bool s_downloaded;
    static bool s_failed;
};

bool AotUpdateBootstrap::s_downloaded = false;
bool AotUpdateBootstrap::s_failed = false;

KOREL_MODULE("AotUpdate");

KOREL_MODULE_TYPE(AotUpdateBootstrap, "AotUpdateBootstrap", [](auto& t) {
    t.Constructor()
        .Method("Run", &AotUpdateBootstrap::Run)
        .StaticMethod("DidDownloadStartupUpdate", &AotUpdateBootstrap::DidDownloadStartupUpdate)
        .StaticProperty("HasStartupUpdateFailed", &AotUpdateBootstrap::HasStartupUpdateFailed)
        .StaticMethod("ResetStartupUpdateFailure", &AotUpdateBootstrap::ResetStartupUpdateFailure);
});
