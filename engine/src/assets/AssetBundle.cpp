#include <korel/Engine.h>
#include <korel/assets/AssetBundle.h>
#include <korel/core/TextCase.h>
#include <korel/log/Log.h>
#include <korel/scene/Scene.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "core/OrderedSet.h"

namespace korel {

namespace {

// Reads an archive file's entries through one descriptor, kept open while the archive is loaded, and a read-ahead
// window, so that many small entries cost about one read of the file. Few files stay open at a time: the one
// unused the longest is closed and opened again when it is next read.
class ArchiveFile {
public:
    ArchiveFile() = default;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    ~ArchiveFile() { Close(); }

    // True when all `size` bytes at `pos` were read into `out`.
    bool Read(const std::string& path, uint64_t pos, uint8_t* out, size_t size);
    void Close();

private:
    static constexpr size_t kWindow = 256 * 1024;
    static constexpr size_t kMaxOpen = 16;
    static detail::OrderedSet<ArchiveFile*>& Open()
    {
        static auto* s = new detail::OrderedSet<ArchiveFile*>();
        return *s;
    }
    bool ReadAt(uint64_t pos, uint8_t* out, size_t size, size_t& got) const;

    int m_fd = -1;
    std::vector<uint8_t> m_window;
    uint64_t m_windowPos = 0;
    size_t m_windowSize = 0;
};

bool ArchiveFile::ReadAt(uint64_t pos, uint8_t* out, size_t size, size_t& got) const
{
    got = 0;
    while (got < size) {
        ssize_t n = ::pread(m_fd, out + got, size - got, off_t(pos + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += size_t(n);
    }
    return true;
}

bool ArchiveFile::Read(const std::string& path, uint64_t pos, uint8_t* out, size_t size)
{
    auto& open = Open();
    if (m_fd < 0) {
        if (open.size() >= kMaxOpen) (*open.begin())->Close();
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) return false;
    }
    open.erase(this);
    open.push_back(this);  // the most recently used goes last
    if (size == 0) return true;
    size_t got = 0;
    if (size >= kWindow) return ReadAt(pos, out, size, got) && got == size;
    if (pos < m_windowPos || pos + size > m_windowPos + m_windowSize) {
        // Reading on from here, or back from here when the reads go backwards.
        bool backwards = m_windowSize > 0 && pos < m_windowPos;
        uint64_t start = backwards && pos + size > kWindow ? pos + size - kWindow : backwards ? 0 : pos;
        m_window.resize(kWindow);
        if (!ReadAt(start, m_window.data(), kWindow, got)) {
            m_windowSize = 0;
            return false;
        }
        m_windowPos = start;
        m_windowSize = got;
        if (pos + size > start + got) return false;
    }
    std::memcpy(out, m_window.data() + (pos - m_windowPos), size);
    return true;
}

void ArchiveFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_window = {};
    m_windowSize = 0;
    Open().erase(this);
}

}  // namespace

struct AssetBundle::Source {
    std::string name;
    std::string path;   // file source; empty for memory
    uint64_t base = 0;  // the archive's first byte within the file
    std::shared_ptr<const std::vector<uint8_t>> memory;
    std::vector<Entry> entries;
    // Per entry kind: entry index by ASCII lower-case name (the first entry that folds to it), and by exact name
    // for the few entries that are not the first of their folded name.
    std::unordered_map<std::string, size_t> folded[2];
    std::unordered_map<std::string, size_t> others[2];
    ArchiveFile file;
};

// Hands a finished parse to its request; lives here so the request's fields stay private.
struct AssetBundleLoader {
    static void Finish(AssetBundleCreateRequest& r, Ref<AssetBundle> b)
    {
        r.m_done = true;
        r.m_bundle = std::move(b);
    }
};

namespace {

struct Parsed {
    std::shared_ptr<AssetBundle::Source> source;
    std::string error;
};

struct Pending {
    std::shared_ptr<AssetBundleCreateRequest> request;
    std::function<Parsed()> parse;
    std::string description;
};

struct BundleState {
    std::vector<Pending> pending;
    detail::OrderedSet<AssetBundle*> loaded;
    bool hooked = false;
    int sceneSource = 0;
};
BundleState& B()
{
    static auto* s = new BundleState();
    return *s;
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }
void Put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); }
void Put64(std::vector<uint8_t>& v, uint64_t x) { for (int i = 0; i < 8; ++i) v.push_back(uint8_t(x >> (8 * i))); }

void IndexEntries(AssetBundle::Source& src)
{
    for (auto& m : src.folded) m.reserve(src.entries.size());
    for (size_t i = 0; i < src.entries.size(); ++i) {
        const auto& e = src.entries[i];
        size_t kind = size_t(e.kind);
        if (!src.folded[kind].emplace(AsciiToLower(e.name), i).second) src.others[kind].emplace(e.name, i);
    }
}

Parsed ParseFile(const std::string& path, uint64_t offset)
{
    Parsed out;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.error = std::string("cannot open the file (") + std::strerror(errno) + ")";
        return out;
    }
    in.seekg(0, std::ios::end);
    auto end = in.tellg();
    if (end < 0) {
        out.error = "cannot read the file";
        return out;
    }
    uint64_t fileSize = uint64_t(end);
    if (offset > fileSize) {
        out.error = "the offset " + std::to_string(offset) + " is not inside the file (" + std::to_string(fileSize) + " bytes)";
        return out;
    }
    uint64_t archiveSize = fileSize - offset;
    std::vector<uint8_t> head(korelfs::kHeaderSize);
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    uint64_t tableSize = head.size() == korelfs::kHeaderSize ? Get32(head.data() + 12) : 0;
    if (head.size() == korelfs::kHeaderSize && std::memcmp(head.data(), korelfs::kSignature, 7) == 0 &&
        tableSize <= archiveSize - korelfs::kHeaderSize) {
        head.resize(korelfs::kHeaderSize + size_t(tableSize));
        in.read(reinterpret_cast<char*>(head.data() + korelfs::kHeaderSize), std::streamsize(tableSize));
        head.resize(korelfs::kHeaderSize + size_t(in.gcount()));
    }
    auto src = std::make_shared<AssetBundle::Source>();
    if (!korelfs::ParseTable(head.data(), head.size(), archiveSize, src->name, src->entries, out.error)) return out;
    IndexEntries(*src);
    src->path = path;
    src->base = offset;
    out.source = src;
    return out;
}

Parsed ParseMemory(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    Parsed out;
    auto src = std::make_shared<AssetBundle::Source>();
    if (!bytes) {
        out.error = "no bytes";
        return out;
    }
    if (!korelfs::ParseTable(bytes->data(), bytes->size(), bytes->size(), src->name, src->entries, out.error)) return out;
    IndexEntries(*src);
    src->memory = std::move(bytes);
    out.source = src;
    return out;
}

void RegisterSceneSource()
{
    // The scene manager forgets its sources when the engine shuts down: register afresh with every archive.
    SceneManager::RemoveSceneSource(B().sceneSource);
    B().sceneSource = SceneManager::AddSceneSource([](const std::string& name) -> std::optional<std::string> {
        for (AssetBundle* b : B().loaded)
            if (!b->IsDestroyed())
                if (auto text = b->LoadSceneText(name)) return text;
        return std::nullopt;
    });
}

Ref<AssetBundle> Complete(Parsed parsed, const std::string& description)
{
    if (!parsed.source) {
        Log::Warning("archive load failed: " + description + ": " + parsed.error);
        return {};
    }
    auto bundle = New<AssetBundle>(parsed.source);
    RegisterSceneSource();
    return bundle;
}

void PollPending()
{
    std::vector<Pending> batch;
    batch.swap(B().pending);
    for (auto& p : batch) AssetBundleLoader::Finish(*p.request, Complete(p.parse(), p.description));
}

// The table of contents is read at the start of the next frame: callers always see the load finish on a later
// frame, and a run on a virtual clock sees the same frames every time (the table is small; entries come later).
std::shared_ptr<AssetBundleCreateRequest> Enqueue(std::function<Parsed()> parse, std::string description)
{
    if (!B().hooked) {
        B().hooked = true;
        Engine::AddServiceHook(Engine::Stage::BeginFrame, [] { PollPending(); }, -90);
    }
    auto request = std::make_shared<AssetBundleCreateRequest>();
    B().pending.push_back({request, std::move(parse), std::move(description)});
    return request;
}

std::string FileDescription(const std::string& path, uint64_t offset)
{
    return path + (offset ? " at offset " + std::to_string(offset) : std::string());
}

}  // namespace

WaitCondition AssetBundleCreateRequest::Wait()
{
    auto self = shared_from_this();
    return WaitUntil([self] { return self->isDone(); });
}

TextAsset::TextAsset(std::string name, std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) { SetName(std::move(name)); }

AssetBundle::AssetBundle(std::shared_ptr<Source> source) : m_source(std::move(source))
{
    SetName(m_source->name);
    B().loaded.push_back(this);
}

AssetBundle::~AssetBundle() { B().loaded.erase(this); }

void AssetBundle::OnObjectDestroyed()
{
    B().loaded.erase(this);
    m_source->file.Close();
}

const std::vector<AssetBundle::Entry>& AssetBundle::entries() const { return m_source->entries; }

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, uint32_t, uint64_t offset)
{
    return Enqueue([path, offset] { return ParseFile(path, offset); }, FileDescription(path, offset));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<uint8_t> bytes)
{
    return LoadFromMemoryAsync(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    std::string description = "memory (" + std::to_string(bytes ? bytes->size() : 0) + " bytes)";
    return Enqueue([bytes] { return ParseMemory(bytes); }, std::move(description));
}

Ref<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, uint32_t, uint64_t offset)
{
    return Complete(ParseFile(path, offset), FileDescription(path, offset));
}

Ref<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes)
{
    size_t n = bytes.size();
    return Complete(ParseMemory(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))),
                    "memory (" + std::to_string(n) + " bytes)");
}

std::vector<Ref<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles()
{
    std::vector<Ref<AssetBundle>> out;
    for (AssetBundle* b : B().loaded)
        if (!b->IsDestroyed()) out.push_back(RefTo(b));
    return out;
}

const AssetBundle::Entry* AssetBundle::FindEntry(const std::string& name, EntryKind kind) const
{
    // The exact name first, else the first entry that matches it ignoring case.
    const auto& folded = m_source->folded[size_t(kind)];
    auto first = folded.find(AsciiToLower(name));
    if (first == folded.end()) return nullptr;
    const Entry* e = &m_source->entries[first->second];
    if (e->name == name) return e;
    const auto& others = m_source->others[size_t(kind)];
    if (auto it = others.find(name); it != others.end()) return &m_source->entries[it->second];
    return e;
}

std::optional<std::vector<uint8_t>> AssetBundle::ReadEntry(const Entry& e) const
{
    if (m_source->memory) {
        auto begin = m_source->memory->begin() + long(e.offset);
        return std::vector<uint8_t>(begin, begin + long(e.size));
    }
    std::vector<uint8_t> bytes(size_t(e.size));
    if (!m_source->file.Read(m_source->path, m_source->base + e.offset, bytes.data(), bytes.size())) {
        Log::Warning("archive read failed: " + m_source->path + ": entry '" + e.name + "'");
        return std::nullopt;
    }
    return bytes;
}

Ref<TextAsset> AssetBundle::LoadTextAsset(const std::string& name)
{
    if (IsDestroyed()) return {};
    const Entry* e = FindEntry(name, EntryKind::Data);
    if (!e) return {};
    auto& held = m_loadedByEntry[size_t(e - m_source->entries.data())];
    if (held.alive()) return held;
    auto bytes = ReadEntry(*e);
    if (!bytes) return {};
    auto asset = New<TextAsset>(e->name, std::move(*bytes));
    held = asset;
    m_loaded.push_back(asset);
    return asset;
}

bool AssetBundle::Contains(const std::string& name) const
{
    return FindEntry(name, EntryKind::Data) || FindEntry(name, EntryKind::Scene);
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const
{
    std::vector<std::string> out;
    for (auto& e : m_source->entries)
        if (e.kind == EntryKind::Data) out.push_back(e.name);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const
{
    std::vector<std::string> out;
    for (auto& e : m_source->entries)
        if (e.kind == EntryKind::Scene) out.push_back(e.name);
    return out;
}

std::optional<std::string> AssetBundle::LoadSceneText(const std::string& sceneName) const
{
    if (IsDestroyed()) return std::nullopt;
    const Entry* e = FindEntry(sceneName, EntryKind::Scene);
    if (!e || e->name != sceneName) return std::nullopt;  // scenes go by their exact name
    auto bytes = ReadEntry(*e);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

void AssetBundle::Unload(bool unloadAllLoadedObjects)
{
    if (IsDestroyed()) return;
    if (unloadAllLoadedObjects)
        for (auto& asset : m_loaded) DestroyImmediate(asset);
    m_loaded.clear();
    m_loadedByEntry.clear();
    ObjectStore::DestroyImmediate(this);  // nothing of this object may be touched after this line
}

namespace korelfs {

std::vector<uint8_t> PackHead(const std::string& archiveName, const std::vector<PackEntrySize>& entries, int prefixBlocks)
{
    // Names are stored behind a 16-bit length: a longer one would corrupt the table.
    auto checkName = [](const std::string& n) {
        if (n.size() > 0xffff) throw std::length_error("KorelFS: a name longer than 65535 bytes: " + n.substr(0, 40) + "...");
    };
    checkName(archiveName);
    for (auto& e : entries) checkName(e.name);
    std::vector<uint8_t> table;
    auto putName = [&](const std::string& n) {
        Put16(table, uint16_t(n.size()));
        table.insert(table.end(), n.begin(), n.end());
    };
    putName(archiveName);
    size_t tableSize = 2 + archiveName.size();
    for (auto& e : entries) tableSize += 2 + e.name.size() + 1 + 8 + 8;
    uint64_t offset = kHeaderSize + tableSize;
    for (auto& e : entries) {
        putName(e.name);
        table.push_back(uint8_t(e.kind));
        Put64(table, offset);
        Put64(table, e.size);
        offset += e.size;
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < prefixBlocks; ++i) {
        out.insert(out.end(), kSignature, kSignature + 7);
        out.insert(out.end(), kPrefixBlockSize - 7, uint8_t(0));
    }
    out.insert(out.end(), kSignature, kSignature + 7);
    out.push_back(kVersion);
    Put32(out, uint32_t(entries.size()));
    Put32(out, uint32_t(table.size()));
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

std::vector<uint8_t> Pack(const std::string& archiveName, const std::vector<PackEntry>& entries, int prefixBlocks)
{
    std::vector<PackEntrySize> sizes;
    sizes.reserve(entries.size());
    for (auto& e : entries) sizes.push_back({e.name, e.kind, e.bytes.size()});
    std::vector<uint8_t> out = PackHead(archiveName, sizes, prefixBlocks);
    for (auto& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

bool ParseTable(const uint8_t* data, size_t size, uint64_t archiveSize, std::string& archiveName,
                std::vector<AssetBundle::Entry>& out, std::string& error)
{
    out.clear();
    if (size < 7 || std::memcmp(data, kSignature, 7) != 0) {
        error = "not a KorelFS archive (wrong signature)";
        return false;
    }
    if (size < kHeaderSize) {
        error = "truncated header";
        return false;
    }
    if (data[7] != kVersion) {
        error = "unsupported format version " + std::to_string(int(data[7]));
        return false;
    }
    uint32_t count = Get32(data + 8);
    uint64_t tableSize = Get32(data + 12);
    if (kHeaderSize + tableSize > size || kHeaderSize + tableSize > archiveSize) {
        error = "truncated table of contents";
        return false;
    }
    const uint8_t* p = data + kHeaderSize;
    const uint8_t* end = p + tableSize;
    auto readName = [&](std::string& n) {
        if (end - p < 2) return false;
        uint16_t len = Get16(p);
        p += 2;
        if (end - p < len) return false;
        n.assign(reinterpret_cast<const char*>(p), len);
        p += len;
        return true;
    };
    if (!readName(archiveName)) {
        error = "truncated table of contents";
        return false;
    }
    uint64_t dataStart = kHeaderSize + tableSize;
    std::set<std::pair<int, std::string>> seen;
    for (uint32_t i = 0; i < count; ++i) {
        AssetBundle::Entry e;
        if (!readName(e.name) || end - p < 17) {
            error = "truncated table of contents";
            return false;
        }
        uint8_t kind = *p++;
        e.offset = Get64(p);
        e.size = Get64(p + 8);
        p += 16;
        if (e.name.empty()) {
            error = "entry " + std::to_string(i) + " has no name";
            return false;
        }
        if (kind > uint8_t(AssetBundle::EntryKind::Scene)) {
            error = "entry '" + e.name + "' has an unknown kind " + std::to_string(int(kind));
            return false;
        }
        e.kind = AssetBundle::EntryKind(kind);
        if (e.offset < dataStart || e.offset > archiveSize || e.size > archiveSize - e.offset) {
            error = "entry '" + e.name + "' lies outside the archive";
            return false;
        }
        if (!seen.insert({kind, e.name}).second) {
            error = "entry '" + e.name + "' appears twice";
            return false;
        }
        out.push_back(std::move(e));
    }
    if (p != end) {
        error = "the table of contents does not match its entry count";
        return false;
    }
    return true;
}

}  // namespace korelfs

}  // namespace korel
