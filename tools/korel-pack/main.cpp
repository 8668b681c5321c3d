// korel-pack: packs files into a KorelFS archive.
//   korel-pack --out FILE [--name NAME] [--prefix-blocks N] [--scene NAME=PATH]... [NAME=PATH | PATH]...
// The inputs are streamed into the archive in large blocks: memory stays the same whatever their size.
#include <korel/assets/AssetBundle.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using korel::AssetBundle;
namespace korelfs = korel::korelfs;

namespace {

constexpr size_t kBlock = 1 << 20;
// A large input starts at this boundary of the file: the kernel copies it into place about twice as fast as into
// an odd offset, for at most this much padding.
constexpr uint64_t kLargeInput = 8u << 20, kLargeAlignment = 64u << 10;

int Usage()
{
    std::fprintf(stderr,
                 "usage: korel-pack --out FILE [--name NAME] [--prefix-blocks N] [--scene NAME=PATH]... "
                 "[NAME=PATH | PATH]...\n"
                 "  entries are data (text assets) named NAME, or the file name of PATH; --scene adds a scene\n"
                 "  --prefix-blocks N puts N blocks of 13 bytes (\"KorelFS\" and six zero bytes) in front\n");
    return 2;
}

struct Input {
    korelfs::PackEntrySize entry;
    std::string path;
};

bool AddEntry(const std::string& spec, AssetBundle::EntryKind kind, std::vector<Input>& inputs,
              std::set<std::pair<AssetBundle::EntryKind, std::string>>& names)
{
    Input in;
    if (auto eq = spec.find('='); eq != std::string::npos) {
        in.entry.name = spec.substr(0, eq);
        in.path = spec.substr(eq + 1);
    } else {
        in.path = spec;
        in.entry.name = fs::path(spec).filename().string();
    }
    in.entry.kind = kind;
    if (in.entry.name.empty() || in.entry.name.size() > 0xffff) {
        std::fprintf(stderr, "korel-pack: bad entry name in '%s'\n", spec.c_str());
        return false;
    }
    // The table holds each size before the bytes follow, so only files whose size is known up front are packed.
    std::error_code ec;
    if (!fs::is_regular_file(in.path, ec)) {
        std::fprintf(stderr, "korel-pack: cannot read '%s': %s\n", in.path.c_str(),
                     ec || !fs::exists(in.path, ec) ? "no such file" : "not a regular file");
        return false;
    }
    in.entry.size = fs::file_size(in.path, ec);
    if (ec) {
        std::fprintf(stderr, "korel-pack: cannot read '%s': %s\n", in.path.c_str(), ec.message().c_str());
        return false;
    }
    if (in.entry.size >= kLargeInput) in.entry.alignment = kLargeAlignment;
    if (!names.emplace(kind, in.entry.name).second) {
        std::fprintf(stderr, "korel-pack: entry '%s' given twice\n", in.entry.name.c_str());
        return false;
    }
    inputs.push_back(std::move(in));
    return true;
}

// Copies exactly the size the table announced; a file that changed meanwhile would make the archive lie. Large
// inputs are copied by the kernel where it can (as cp and cat do), the rest through `block`.
bool CopyInput(const Input& in, std::FILE* out, std::vector<char>& block)
{
    int fd = ::open(in.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "korel-pack: cannot read '%s': %s\n", in.path.c_str(), std::strerror(errno));
        return false;
    }
    uint64_t left = in.entry.size;
    bool ok = true;
    if (left >= kBlock && std::fflush(out) == 0) {
        while (left > 0) {
            ssize_t n = ::copy_file_range(fd, nullptr, ::fileno(out), nullptr, size_t(std::min<uint64_t>(left, 1u << 30)), 0);
            if (n <= 0) {
                // Not between these two files: copy through the block. A failed write shows again there.
                if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) ok = false;
                break;
            }
            left -= uint64_t(n);
        }
        std::fseek(out, 0, SEEK_END);
    }
    while (ok && left > 0) {
        ssize_t n = ::read(fd, block.data(), size_t(std::min<uint64_t>(left, block.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (std::fwrite(block.data(), 1, size_t(n), out) != size_t(n)) ok = false;
        left -= uint64_t(n);
    }
    char extra;
    bool changed = ok && (left > 0 || ::read(fd, &extra, 1) != 0);
    ::close(fd);
    if (changed) std::fprintf(stderr, "korel-pack: '%s' changed while it was packed\n", in.path.c_str());
    return ok && !changed;
}

bool WriteArchive(const std::string& path, const std::vector<uint8_t>& head, const std::vector<uint64_t>& starts,
                  const std::vector<Input>& inputs)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "korel-pack: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    std::vector<char> block(kBlock);
    uint64_t at = head.size();
    for (size_t i = 0; ok && i < inputs.size(); ++i) {
        static const char kZeros[kLargeAlignment] = {};
        ok = std::fwrite(kZeros, 1, size_t(starts[i] - at), out) == size_t(starts[i] - at) && CopyInput(inputs[i], out, block);
        at = starts[i] + inputs[i].entry.size;
    }
    ok = ok && !std::ferror(out);
    // The last buffered bytes reach the file only at the close: its failure counts as much as any write's.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "korel-pack: cannot write '%s'\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string out, name;
    int blocks = 0;
    std::vector<Input> inputs;
    std::set<std::pair<AssetBundle::EntryKind, std::string>> names;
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
            if (!value(v) || !AddEntry(v, AssetBundle::EntryKind::Scene, inputs, names)) return 1;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a.rfind("--", 0) == 0) {
            return Usage();
        } else if (!AddEntry(a, AssetBundle::EntryKind::Data, inputs, names)) {
            return 1;
        }
    }
    if (out.empty()) return Usage();
    if (name.empty()) name = fs::path(out).stem().string();
    if (name.size() > 0xffff) {
        std::fprintf(stderr, "korel-pack: the archive name is longer than 65535 bytes\n");
        return 1;
    }
    std::vector<korelfs::PackEntrySize> entries;
    entries.reserve(inputs.size());
    for (const Input& in : inputs) entries.push_back(in.entry);
    std::vector<uint64_t> starts;
    auto head = korelfs::PackHead(name, entries, blocks, &starts);
    std::string tmp = out + ".tmp";
    std::error_code ec;
    if (!WriteArchive(tmp, head, starts, inputs)) {
        fs::remove(tmp, ec);
        return 1;
    }
    fs::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "korel-pack: cannot write '%s': %s\n", out.c_str(), ec.message().c_str());
        fs::remove(tmp, ec);
        return 1;
    }
    return 0;
}
