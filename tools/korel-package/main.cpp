// korel-package: builds the built-in data root ("StreamingAssets/dataroot") of a game package.
//
//   korel-package --package DIR --res-url URL [--platform NAME] [--logic-version V] [--modules DIR]
//                 [--main-scene FILE] [--drop-static-scene NAME]
//
// Writes under DIR/StreamingAssets/dataroot:
//   info/ver.json, info/version_<platform>.json, info/version.json         the version files
//   <md5>.korel3d                                                           the four launch archives, each behind
//                                                                           prefix blocks, named by their MD5
//   6716fa86a8799c699e893b43a51d30e4.bytes                                  the full file map naming them
//   launch/launchaotupdate.korel3d, platformassets/<platform>/launch/...    built-in copies of the launcher update
// and adds the public key in MODULES/module_signing.pub to "trustedModuleKeys" of DIR/Data/settings.json.
// Files are rewritten only when their content changes.
#include <korel/assets/AssetBundle.h>
#include <korel/platform/Digest.h>
#include <korel/scene/JsonParse.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using korel::AssetBundle;
namespace korelfs = korel::korelfs;

namespace {

// Packs four launch archives and writes them, with version files and a file map, into the data
// root of a game package. The arguments fill one Options value, which Build turns into archives,
// map, version files and settings in a single pass. Archives are written first, because their
// content hashes give the names the map records and decide which older files go. An absent module,
// metadata image or main scene is replaced by a placeholder text and reported in a note. Failures
// travel as exceptions to the entry point, which turns them into an exit code.
const char* const kFullMapName = "6716fa86a8799c699e893b43a51d30e4.bytes";

// An empty modules, mainScene or dropScene means that its step is skipped or falls back to a
// placeholder. package, resUrl and platform must not be empty by the time Build runs.
struct Options {
    std::string package, resUrl, platform = "android", logicVersion = "1.0.0", modules, mainScene, dropScene;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: korel-package --package DIR --res-url URL [--platform NAME] [--logic-version V]\n"
                 "                     [--modules DIR] [--main-scene FILE] [--drop-static-scene NAME]\n");
    return 2;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Replaces whatever out held. An empty file counts as read and leaves out empty, so callers can't
// take empty bytes for a missing file.
bool ReadFile(const fs::path& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Writes through a temporary file, and only when the content differs (keeps time stamps of unchanged files).
void WriteIfChanged(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> old;
    // A missing file fails the is_regular_file test and falls through to the write, as does one
    // that can't be read.
    if (fs::is_regular_file(path) && ReadFile(path, old) && old == bytes) return;
    fs::create_directories(path.parent_path());
    fs::path tmp = path.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, so buffered bytes are in the
        // temporary file when it takes the final name. That file sits beside the target, which
        // keeps the rename within one directory.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

// Hashes the whole archive, prefix blocks included, so a change to either the entries or the
// prefix gives a new file name.
std::string Md5Hex(const std::vector<uint8_t>& bytes)
{
    korel::Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    return korel::Md5::ToHex(md5.Final());
}

// nlohmann's default object keeps its keys sorted, so equal values give equal text and
// WriteIfChanged can leave the file alone.
std::string Json(const nlohmann::json& j) { return j.dump(2) + "\n"; }

// key serves both as the name handed to Pack and as the stem of the path in the file map:
// "launchupdate" is listed as "launch/launchupdate.korel3d".
struct LaunchArchive {
    std::string key;
    int prefixBlocks;
    std::vector<korelfs::PackEntry> entries;
};

// A module image from the modules folder, or a placeholder text that keeps the archive well-formed.
korelfs::PackEntry ModuleEntry(const Options& o, const std::string& name, std::vector<std::string>& notes)
{
    korelfs::PackEntry e{name, AssetBundle::EntryKind::Data, {}};
    // Without the check for an empty folder the path would be just the file name, and an image in
    // the working directory would be picked up. Bytes from a failed read are dropped with e.
    if (!o.modules.empty() && ReadFile(fs::path(o.modules) / name, e.bytes)) return e;
    notes.push_back(name + " not built: packed a placeholder");
    return {name + ".placeholder.txt", AssetBundle::EntryKind::Data, Bytes("module " + name + " was not built\n")};
}

// Throws on an unreadable metadata image or main scene and on file system errors. Files written
// before the throw stay in place.
int Build(const Options& o)
{
    fs::path package(o.package);
    fs::path dataroot = package / "StreamingAssets" / "dataroot";
    std::vector<std::string> notes;

    // Keep this order: the code below fills the third and fourth archives through the indexes 2
    // and 3.
    std::vector<LaunchArchive> archives = {
        {"launchaotupdate", 1, {ModuleEntry(o, "AotUpdate.dll.bytes", notes)}},
        {"launchupdate", 2, {ModuleEntry(o, "Assembly-CSharp.dll.bytes", notes)}},
        {"launchassemble", 3, {}},
        {"launchmainscene", 4, {}},
    };
    // Supplementary metadata: every image in MODULES/metadata, in name order.
    std::vector<fs::path> metadata;
    if (!o.modules.empty() && fs::is_directory(fs::path(o.modules) / "metadata"))
        for (auto& f : fs::directory_iterator(fs::path(o.modules) / "metadata"))
            if (f.is_regular_file() && f.path().extension() == ".bytes") metadata.push_back(f.path());
    // Directory iteration has no fixed order. Unsorted, the same images could be packed
    // differently on another run and so change the archive's MD5 and name.
    std::sort(metadata.begin(), metadata.end());
    for (auto& p : metadata) {
        korelfs::PackEntry e{p.filename().string(), AssetBundle::EntryKind::Data, {}};
        if (!ReadFile(p, e.bytes)) throw std::runtime_error("cannot read " + p.string());
        archives[2].entries.push_back(std::move(e));
    }
    if (metadata.empty()) {
        notes.push_back("no supplementary metadata images: packed a placeholder");
        archives[2].entries.push_back({"metadata.placeholder.txt", AssetBundle::EntryKind::Data, Bytes("no metadata\n")});
    }
    if (!o.mainScene.empty()) {
        korelfs::PackEntry e{"MainScene", AssetBundle::EntryKind::Scene, {}};
        if (!ReadFile(o.mainScene, e.bytes)) throw std::runtime_error("cannot read " + o.mainScene);
        archives[3].entries.push_back(std::move(e));
    } else {
        notes.push_back("no main scene given: packed a placeholder");
        archives[3].entries.push_back({"scene.placeholder.txt", AssetBundle::EntryKind::Data, Bytes("no scene\n")});
    }

    nlohmann::json map = nlohmann::json::object();
    // Names produced by this run. The clean-up below removes any other .korel3d file lying
    // directly in the data root.
    std::set<std::string> written;
    for (auto& a : archives) {
        auto bytes = korelfs::Pack(a.key, a.entries, a.prefixBlocks);
        std::string mapped = Md5Hex(bytes) + ".korel3d";
        WriteIfChanged(dataroot / mapped, bytes);
        written.insert(mapped);
        map["launch/" + a.key + ".korel3d"] = mapped;
        // This archive is also stored under fixed names. The clean-up doesn't descend into
        // subfolders, so these copies survive it though their names are not in written.
        if (a.key == "launchaotupdate") {
            WriteIfChanged(dataroot / "launch" / "launchaotupdate.korel3d", bytes);
            WriteIfChanged(dataroot / "platformassets" / o.platform / "launch" / "launchaotupdate.korel3d", bytes);
        }
    }
    // Archives of earlier builds are stale.
    for (auto& f : fs::directory_iterator(dataroot))
        if (f.is_regular_file() && f.path().extension() == ".korel3d" && !written.count(f.path().filename().string()))
            fs::remove(f.path());
    // Maps each logical path to its hashed name, as in "launch/launchassemble.korel3d" to
    // "<md5>.korel3d". It is written after the archives, so every name in it already has its file.
    WriteIfChanged(dataroot / kFullMapName, Bytes(map.dump()));

    WriteIfChanged(dataroot / "info" / "ver.json", Bytes(Json({{"platform", o.platform}, {"logicVersion", o.logicVersion}})));
    // The nested braces hold one pair starting with a string, which nlohmann turns into an object
    // with the key ResUrl, not an array. The same bytes go to the platform's file and the general
    // one.
    auto version = Bytes(Json({{"ResUrl", o.resUrl}}));
    WriteIfChanged(dataroot / "info" / ("version_" + o.platform + ".json"), version);
    WriteIfChanged(dataroot / "info" / "version.json", version);

    // Trust the key the demo's modules are signed with.
    fs::path pub = fs::path(o.modules) / "module_signing.pub";
    fs::path settingsPath = package / "Data" / "settings.json";
    std::vector<uint8_t> pubBytes;
    if (!o.modules.empty() && ReadFile(pub, pubBytes)) {
        std::string key(pubBytes.begin(), pubBytes.end());
        // The key file ends in a newline, which must not become part of the key: "ab12\n" becomes
        // "ab12". The cast matters because isspace is undefined for negative char values.
        key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                  key.end());
        std::ifstream in(settingsPath);
        nlohmann::json settings = korel::ParseJson(in);
        nlohmann::json keys = nlohmann::json::array({key});
        // A missing setting yields null, which differs from the array and so triggers the write.
        // Comparing values rather than text keeps a settings file with other formatting untouched
        // when the key is already there. After a write the array holds just this key.
        if (settings.value("trustedModuleKeys", nlohmann::json()) != keys) {
            settings["trustedModuleKeys"] = keys;
            WriteIfChanged(settingsPath, Bytes(Json(settings)));
        }
    } else {
        notes.push_back("no module signing key: settings left as they are");
    }

    // A scene that lives in a launch archive must not also be found among the package's scene files.
    if (!o.dropScene.empty()) fs::remove(package / "Data" / "Scenes" / (o.dropScene + ".scene"));

    // Placeholders and a missing signing key are reported on standard output only; the build still
    // returns 0.
    for (auto& n : notes) std::printf("korel-package: %s\n", n.c_str());
    return 0;
}

}  // namespace

// Each option takes a value, so a last argument standing alone ends in the usage text. A repeated
// option keeps its last value. Wrong arguments give exit code 2, a failed build 1.
int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string v = argv[++i];
        if (a == "--package") o.package = v;
        else if (a == "--res-url") o.resUrl = v;
        else if (a == "--platform") o.platform = v;
        else if (a == "--logic-version") o.logicVersion = v;
        else if (a == "--modules") o.modules = v;
        else if (a == "--main-scene") o.mainScene = v;
        else if (a == "--drop-static-scene") o.dropScene = v;
        else return Usage();
    }
    if (o.package.empty() || o.resUrl.empty() || o.platform.empty()) return Usage();
    try {
        return Build(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korel-package: %s\n", e.what());
        return 1;
    }
}
