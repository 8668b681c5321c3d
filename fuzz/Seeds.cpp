// Writes the harnesses' seeds from the demo build: every file of the package, its remote folder and its code
// modules that one of the parsers reads, and every entry of their archives, sorted into one folder per harness.
//
//   korel-fuzz-seeds --package DIR --remote DIR --modules DIR --out DIR
#include <korel/assets/AssetBundle.h>
#include <korel/log/Log.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Sorts seeds into one folder per harness and drops any whose bytes that harness already has. The
// same bytes may still be stored for two harnesses, since each has its own set.
class SeedWriter {
public:
    explicit SeedWriter(fs::path out) : m_out(std::move(out)) {}

    void Add(const std::string& harness, const std::string& name, const Bytes& bytes)
    {
        // insert() reports whether the bytes were new. The whole content is the key, so a match is
        // exact, and the bytes stay in memory for the run.
        if (!m_written[harness].insert(bytes).second) return;  // the same bytes under another name
        fs::path dir = m_out / harness;
        fs::create_directories(dir);
        std::string file = name;
        // Names carry folders and archive entries, so separators become underscores to keep each
        // harness folder flat: "info/ver.json" is stored as "info_ver.json".
        for (char& c : file)
            if (c == '/' || c == '\\') c = '_';
        std::ofstream(dir / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ++m_count[harness];
    }
    const std::map<std::string, int>& counts() const { return m_count; }

private:
    fs::path m_out;
    std::map<std::string, std::set<Bytes>> m_written;
    std::map<std::string, int> m_count;
};

// A file that cannot be opened yields empty bytes, the same as an empty file.
Bytes ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    // The length test comes first because the subtraction would wrap around for a name shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StartsWith(const Bytes& b, const char* magic)
{
    size_t n = std::strlen(magic);
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

// The archive behind any prefix blocks, or none.
korel::Ref<korel::AssetBundle> OpenArchive(const Bytes& bytes)
{
    // Each try starts one prefix block further on and needs the signature there. The first offset
    // at which the rest loads as an archive wins; a block without the signature ends the search.
    for (size_t offset = 0; offset + korel::korelfs::kHeaderSize <= bytes.size(); offset += korel::korelfs::kPrefixBlockSize) {
        if (std::memcmp(bytes.data() + offset, korel::korelfs::kSignature, 7) != 0) return {};
        if (auto b = korel::AssetBundle::LoadFromMemory(Bytes(bytes.begin() + long(offset), bytes.end()))) return b;
    }
    return {};
}

// Which harness reads a file of this name and content; empty for none.
std::string HarnessFor(const std::string& name, const Bytes& bytes)
{
    // Content is tested before the name, so an archive is recognised whatever it is called.
    if (StartsWith(bytes, "KorelFS")) return "archive";
    if (EndsWith(name, ".scene")) return "scene";
    if (EndsWith(name, ".shader")) return "shader";
    if (EndsWith(name, ".png")) return "image";
    if (EndsWith(name, ".sprite.json")) return "sprite";
    if (EndsWith(name, ".profile")) return "profile";
    // The literal is split because E is a hexadecimal digit and would otherwise become part of the
    // \x7f escape.
    if (StartsWith(bytes, "\x7f" "ELF") || StartsWith(bytes, "KorelMD1")) return "module";
    if (EndsWith(name, "patch.json")) return "patch";
    // The launcher's local map, the full map and its downloaded copies ("<name>_<md5>.bytes").
    if (name.find("abmd5map") != std::string::npos || name.find("6716fa86a8799c699e893b43a51d30e4") != std::string::npos)
        return "filemap";
    std::string file = fs::path(name).filename().string();
    // rfind with position 0 is a prefix test: "info/version.json" passes because only its last
    // path component is looked at.
    if (file == "ver.json" || file.rfind("version", 0) == 0) return "version";
    return "";
}

// Calls itself for each archive entry, so archives inside archives are unpacked too. The name
// grows with each level, as in "pack!info/ver.json", and the harness is chosen anew for every
// entry.
void AddFile(SeedWriter& seeds, const std::string& name, const Bytes& bytes)
{
    std::string harness = HarnessFor(name, bytes);
    if (harness.empty()) return;
    seeds.Add(harness, name, bytes);
    if (harness != "archive") return;
    auto archive = OpenArchive(bytes);
    if (!archive) return;
    for (const auto& entry : archive->GetAllAssetNames())
        if (auto asset = archive->LoadTextAsset(entry)) AddFile(seeds, name + "!" + entry, asset->bytes());
    // The added ".scene" suffix is what makes HarnessFor recognise the scene text.
    for (const auto& scene : archive->GetAllScenePaths())
        if (auto text = archive->LoadSceneText(scene)) AddFile(seeds, name + "!" + scene + ".scene", Bytes(text->begin(), text->end()));
    archive->Unload(true);
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, fs::path> args;
    // Arguments are read strictly in pairs; a last one without a partner is ignored, and a
    // repeated key keeps its later value.
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    if (!args.count("--out")) {
        std::fprintf(stderr, "usage: korel-fuzz-seeds --package DIR --remote DIR --modules DIR --out DIR\n");
        return 2;
    }
    korel::Log::SetConsole(false);
    fs::path out = args["--out"];
    // Everything under --out is deleted before any input is read, so it must not be, or contain,
    // one of the input folders.
    fs::remove_all(out);
    SeedWriter seeds(out);
    for (const char* key : {"--package", "--remote", "--modules"}) {
        if (!args.count(key)) continue;
        fs::path root = args[key];
        std::error_code ec;
        if (!fs::is_directory(root, ec)) {
            std::fprintf(stderr, "korel-fuzz-seeds: %s is not a folder\n", root.c_str());
            return 1;
        }
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file() || it->path().string().find("CMakeFiles") != std::string::npos) continue;
            // Names are relative to the root, so they do not depend on where the build lies.
            AddFile(seeds, fs::relative(it->path(), root).string(), ReadFile(it->path()));
        }
    }
    for (const auto& [harness, n] : seeds.counts()) std::printf("fuzz seeds: %d for %s\n", n, harness.c_str());
    return 0;
}
