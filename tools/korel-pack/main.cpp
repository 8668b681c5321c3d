// korel-pack: packs files into a KorelFS archive.
//   korel-pack --out FILE [--name NAME] [--prefix-blocks N] [--scene NAME=PATH]... [NAME=PATH | PATH]...
#include <korel/assets/AssetBundle.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using korel::AssetBundle;
namespace korelfs = korel::korelfs;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: korel-pack --out FILE [--name NAME] [--prefix-blocks N] [--scene NAME=PATH]... "
                 "[NAME=PATH | PATH]...\n"
                 "  entries are data (text assets) named NAME, or the file name of PATH; --scene adds a scene\n"
                 "  --prefix-blocks N puts N blocks of 13 bytes (\"KorelFS\" and six zero bytes) in front\n");
    return 2;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool AddEntry(const std::string& spec, AssetBundle::EntryKind kind, std::vector<korelfs::PackEntry>& entries)
{
    std::string name, path;
    if (auto eq = spec.find('='); eq != std::string::npos) {
        name = spec.substr(0, eq);
        path = spec.substr(eq + 1);
    } else {
        path = spec;
        name = fs::path(spec).filename().string();
    }
    korelfs::PackEntry e;
    e.name = name;
    e.kind = kind;
    if (name.empty() || name.size() > 0xffff) {
        std::fprintf(stderr, "korel-pack: bad entry name in '%s'\n", spec.c_str());
        return false;
    }
    if (!ReadFile(path, e.bytes)) {
        std::fprintf(stderr, "korel-pack: cannot read '%s'\n", path.c_str());
        return false;
    }
    for (auto& other : entries)
        if (other.kind == kind && other.name == name) {
            std::fprintf(stderr, "korel-pack: entry '%s' given twice\n", name.c_str());
            return false;
        }
    entries.push_back(std::move(e));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string out, name;
    int blocks = 0;
    std::vector<korelfs::PackEntry> entries;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--out") {
            if (!value(out)) return Usage();
        } else if (a == "--name") {
            if (!value(name)) return Usage();
        } else if (a == "--prefix-blocks") {
            if (!value(v)) return Usage();
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 0 || n > 1000) return Usage();
            blocks = int(n);
        } else if (a == "--scene") {
            if (!value(v) || !AddEntry(v, AssetBundle::EntryKind::Scene, entries)) return 1;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a.rfind("--", 0) == 0) {
            return Usage();
        } else if (!AddEntry(a, AssetBundle::EntryKind::Data, entries)) {
            return 1;
        }
    }
    if (out.empty()) return Usage();
    if (name.empty()) name = fs::path(out).stem().string();
    if (name.size() > 0xffff) {
        std::fprintf(stderr, "korel-pack: the archive name is longer than 65535 bytes\n");
        return 1;
    }
    auto bytes = korelfs::Pack(name, entries, blocks);
    std::string tmp = out + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) {
            std::fprintf(stderr, "korel-pack: cannot write '%s'\n", tmp.c_str());
            return 1;
        }
    }
    std::error_code ec;
    fs::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "korel-pack: cannot write '%s': %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
