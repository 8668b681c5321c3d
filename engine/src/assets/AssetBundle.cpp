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

    // True when all `size` bytes at `pos` were read into `out`, which ends up holding exactly those bytes.
    bool Read(const std::string& path, uint64_t pos, size_t size, std::vector<uint8_t>& out);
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
    bool Fill(uint64_t pos, size_t size);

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

bool ArchiveFile::Read(const std::string& path, uint64_t pos, size_t size, std::vector<uint8_t>& out)
{
    auto& open = Open();
    if (m_fd < 0) {
        if (open.size() >= kMaxOpen) (*open.begin())->Close();
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) return false;
    }
    if (open.empty() || open.back() != this) {
        open.erase(this);
        open.push_back(this);  // the most recently used goes last
    }
    out.clear();
    if (size == 0) return true;
    size_t got = 0;
    if (size >= kWindow) {
        out.resize(size);
        return ReadAt(pos, out.data(), size, got) && got == size;
    }
    if (!Fill(pos, size)) return false;
    // Straight from the window into storage of the entry's own size: one copy, no zero fill first.
    const uint8_t* from = m_window.data() + (pos - m_windowPos);
    out.assign(from, from + size);
    return true;
}

// Makes the window hold [pos, pos + size).
bool ArchiveFile::Fill(uint64_t pos, size_t size)
{
    if (pos >= m_windowPos && pos + size <= m_windowPos + m_windowSize) return true;
    // Reading on from here, or back from here when the reads go backwards.
    bool backwards = m_windowSize > 0 && pos < m_windowPos;
    uint64_t start = backwards && pos + size > kWindow ? pos + size - kWindow : backwards ? 0 : pos;
    m_window.resize(kWindow);
    size_t got = 0;
    if (!ReadAt(start, m_window.data(), kWindow, got)) {
        m_windowSize = 0;
        return false;
    }
    m_windowPos = start;
    m_windowSize = got;
    return pos + size <= start + got;
}

void ArchiveFile::Close()
{
    if (m_fd < 0) return;  // never opened, or closed: not among the open ones, and no window
    ::close(m_fd);
    m_fd = -1;
    m_window = {};
    m_windowSize = 0;
    Open().erase(this);
}

// Entries by name, for the look-ups of a loaded archive and the duplicate check of its table: one flat table of
// entry indices keyed by (kind, ASCII-folded name), so that neither building nor asking allocates per entry or
// makes a lower-case copy of a name. It holds the first entry of each folded name; the few later entries that
// fold to a taken name are kept by their exact name beside it.
class EntryIndex {
public:
    using Entry = AssetBundle::Entry;

    // Room for `count` entries without growing on the way.
    void Reserve(size_t count)
    {
        size_t size = 16;
        while (size < 2 * count) size *= 2;
        if (size > m_slots.size()) Rehash(size);
    }

    // Adds entries[i]; false when an entry of the same kind has exactly its name.
    bool Add(const std::vector<Entry>& entries, uint32_t i)
    {
        const Entry& e = entries[i];
        if (2 * (m_count + 1) > m_slots.size()) Rehash(std::max<size_t>(16, m_slots.size() * 2));
        uint32_t h = Hash(e.kind, e.name);
        size_t at = Probe(entries, h, e.kind, e.name);
        if (m_slots[at].entry == 0) {
            m_slots[at] = {h, i + 1};
            ++m_count;
            return true;
        }
        if (entries[m_slots[at].entry - 1].name == e.name) return false;
        return m_others[size_t(e.kind)].emplace(e.name, i).second;
    }

    // The exact name first, else the first entry that matches it ignoring ASCII letter case.
    const Entry* Find(const std::vector<Entry>& entries, const std::string& name, AssetBundle::EntryKind kind) const
    {
        if (m_slots.empty()) return nullptr;
        size_t at = Probe(entries, Hash(kind, name), kind, name);
        if (m_slots[at].entry == 0) return nullptr;
        const Entry* first = &entries[m_slots[at].entry - 1];
        if (first->name == name) return first;
        const auto& others = m_others[size_t(kind)];
        if (!others.empty())
            if (auto it = others.find(name); it != others.end()) return &entries[it->second];
        return first;
    }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t entry = 0;  // index + 1; 0 is a free slot
    };

    static uint32_t Hash(AssetBundle::EntryKind kind, std::string_view name)
    {
        uint64_t h = 14695981039346656037ull ^ uint64_t(kind);  // FNV-1a over the folded bytes
        for (char c : name) h = (h ^ uint8_t(AsciiToLower(c))) * 1099511628211ull;
        return uint32_t(h ^ (h >> 32));
    }
    // The slot holding the entry of that kind and folded name, else the free slot where it would go.
    size_t Probe(const std::vector<Entry>& entries, uint32_t h, AssetBundle::EntryKind kind, std::string_view name) const
    {
        size_t mask = m_slots.size() - 1;
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            const Slot& s = m_slots[at];
            if (s.entry == 0) return at;
            if (s.hash != h) continue;
            const Entry& e = entries[s.entry - 1];
            if (e.kind == kind && AsciiEqualsIgnoreCase(e.name, name)) return at;
        }
    }
    void Rehash(size_t size)
    {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        size_t mask = m_slots.size() - 1;
        for (const Slot& s : old) {
            if (s.entry == 0) continue;
            size_t at = s.hash & mask;
            while (m_slots[at].entry != 0) at = (at + 1) & mask;
            m_slots[at] = s;
        }
    }

    std::vector<Slot> m_slots;  // a power of two, at most half full
    size_t m_count = 0;
    std::unordered_map<std::string, uint32_t> m_others[2];
};

}  // namespace

namespace detail {

// A parsed archive, ready to become an object.
struct AssetBundleSource {
    std::string name;
    std::string path;   // file source; empty for memory
    uint64_t base = 0;  // the archive's first byte within the file
    std::shared_ptr<const std::vector<uint8_t>> memory;
    std::vector<AssetBundle::Entry> entries;
    EntryIndex index;
    size_t nextGuess = 0;  // the entry after the last one found
    ArchiveFile file;
    // The list of loaded archives, in load order, threaded through their sources: loading and unloading one
    // allocates nothing and looks nothing up. `bundle` is none once it left the list.
    AssetBundle* bundle = nullptr;
    AssetBundleSource* prevLoaded = nullptr;
    AssetBundleSource* nextLoaded = nullptr;
};

// Makes archives and hands them to their requests; lives here so that the constructor and the request's fields
// stay private.
struct AssetBundleLoader {
    static Ref<AssetBundle> New(std::shared_ptr<AssetBundleSource> source)
    {
        std::unique_ptr<AssetBundle> bundle(new AssetBundle(std::move(source)));
        AssetBundle* raw = bundle.get();
        ObjectStore::Adopt(std::move(bundle));
        return RefTo(raw);
    }
    static void Finish(AssetBundleCreateRequest& r, Ref<AssetBundle> b)
    {
        r.m_done = true;
        r.m_bundle = std::move(b);
    }
};

}  // namespace detail

namespace {

struct Parsed {
    std::shared_ptr<detail::AssetBundleSource> source;
    std::string error;
};

struct Pending {
    std::shared_ptr<AssetBundleCreateRequest> request;
    std::function<Parsed()> parse;
    std::string description;
};

struct BundleState {
    std::vector<Pending> pending;
    detail::AssetBundleSource* firstLoaded = nullptr;
    detail::AssetBundleSource* lastLoaded = nullptr;
    bool hooked = false;
    int sceneSource = 0;

    void List(AssetBundle* b, detail::AssetBundleSource& s)
    {
        s.bundle = b;
        s.prevLoaded = lastLoaded;
        s.nextLoaded = nullptr;
        (lastLoaded ? lastLoaded->nextLoaded : firstLoaded) = &s;
        lastLoaded = &s;
    }
    void Unlist(detail::AssetBundleSource& s)
    {
        if (!s.bundle) return;
        (s.prevLoaded ? s.prevLoaded->nextLoaded : firstLoaded) = s.nextLoaded;
        (s.nextLoaded ? s.nextLoaded->prevLoaded : lastLoaded) = s.prevLoaded;
        s.bundle = nullptr;
        s.prevLoaded = s.nextLoaded = nullptr;
    }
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

// The table parse that also fills the archive's name index (defined with ParseTable below).
bool ParseIndexedTable(const uint8_t* data, size_t size, uint64_t archiveSize, detail::AssetBundleSource& src, std::string& error);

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
    auto src = std::make_shared<detail::AssetBundleSource>();
    if (!ParseIndexedTable(head.data(), head.size(), archiveSize, *src, out.error)) return out;
    src->path = path;
    src->base = offset;
    out.source = src;
    return out;
}

Parsed ParseMemory(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    Parsed out;
    auto src = std::make_shared<detail::AssetBundleSource>();
    if (!bytes) {
        out.error = "no bytes";
        return out;
    }
    if (!ParseIndexedTable(bytes->data(), bytes->size(), bytes->size(), *src, out.error)) return out;
    src->memory = std::move(bytes);
    out.source = src;
    return out;
}

void RegisterSceneSource()
{
    // The scene manager forgets its sources when the engine shuts down: register afresh with every archive.
    SceneManager::RemoveSceneSource(B().sceneSource);
    B().sceneSource = SceneManager::AddSceneSource([](const std::string& name) -> std::optional<std::string> {
        for (detail::AssetBundleSource* s = B().firstLoaded; s; s = s->nextLoaded)
            if (!s->bundle->IsDestroyed())
                if (auto text = s->bundle->LoadSceneText(name)) return text;
        return std::nullopt;
    });
}

Ref<AssetBundle> Complete(Parsed parsed, const std::string& description)
{
    if (!parsed.source) {
        Log::Warning("archive load failed: " + description + ": " + parsed.error);
        return {};
    }
    auto bundle = detail::AssetBundleLoader::New(parsed.source);
    RegisterSceneSource();
    return bundle;
}

void PollPending()
{
    std::vector<Pending> batch;
    batch.swap(B().pending);
    for (auto& p : batch) detail::AssetBundleLoader::Finish(*p.request, Complete(p.parse(), p.description));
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

AssetBundle::AssetBundle(std::shared_ptr<detail::AssetBundleSource> source) : m_source(std::move(source))
{
    SetName(m_source->name);
    B().List(this, *m_source);
}

AssetBundle::~AssetBundle() { B().Unlist(*m_source); }

void AssetBundle::OnObjectDestroyed()
{
    B().Unlist(*m_source);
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
    for (detail::AssetBundleSource* s = B().firstLoaded; s; s = s->nextLoaded)
        if (!s->bundle->IsDestroyed()) out.push_back(RefTo(s->bundle));
    return out;
}

const AssetBundle::Entry* AssetBundle::FindEntry(const std::string& name, EntryKind kind) const
{
    // Reading every entry goes in table order: the entry after the last one found is tried first, so that such a
    // walk reads the table in order rather than the index at random. An exact name is unique within its kind, so
    // this is the entry the index would answer.
    auto& entries = m_source->entries;
    size_t next = m_source->nextGuess;
    if (next < entries.size() && entries[next].kind == kind && entries[next].name == name) {
        m_source->nextGuess = next + 1;
        return &entries[next];
    }
    const Entry* e = m_source->index.Find(entries, name, kind);
    if (e) m_source->nextGuess = size_t(e - entries.data()) + 1;
    return e;
}

std::optional<std::vector<uint8_t>> AssetBundle::ReadEntry(const Entry& e) const
{
    if (m_source->memory) {
        auto begin = m_source->memory->begin() + long(e.offset);
        return std::vector<uint8_t>(begin, begin + long(e.size));
    }
    std::optional<std::vector<uint8_t>> bytes(std::in_place);
    if (!m_source->file.Read(m_source->path, m_source->base + e.offset, size_t(e.size), *bytes)) {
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
    if (m_loadedSlot.empty()) m_loadedSlot.resize(m_source->entries.size());
    uint32_t& slot = m_loadedSlot[size_t(e - m_source->entries.data())];
    if (slot != 0 && m_loaded[slot - 1].alive()) return m_loaded[slot - 1];
    auto bytes = ReadEntry(*e);
    if (!bytes) return {};
    m_loaded.push_back(New<TextAsset>(e->name, std::move(*bytes)));
    slot = uint32_t(m_loaded.size());
    return m_loaded.back();
}

bool AssetBundle::Contains(const std::string& name) const
{
    return FindEntry(name, EntryKind::Data) || FindEntry(name, EntryKind::Scene);
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const
{
    std::vector<std::string> out;
    out.reserve(m_source->entries.size());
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
    m_loadedSlot.clear();
    ObjectStore::DestroyImmediate(this);  // nothing of this object may be touched after this line
}

namespace korelfs {

std::vector<uint8_t> PackHead(const std::string& archiveName, const std::vector<PackEntrySize>& entries, int prefixBlocks,
                              std::vector<uint64_t>* starts)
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
    const uint64_t prefix = uint64_t(std::max(prefixBlocks, 0)) * kPrefixBlockSize;
    uint64_t offset = kHeaderSize + tableSize;
    if (starts) starts->clear();
    for (auto& e : entries) {
        if (e.alignment > 1) offset = (prefix + offset + e.alignment - 1) / e.alignment * e.alignment - prefix;
        putName(e.name);
        table.push_back(uint8_t(e.kind));
        Put64(table, offset);
        Put64(table, e.size);
        if (starts) starts->push_back(prefix + offset);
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

namespace {
bool ParseTableInto(const uint8_t* data, size_t size, uint64_t archiveSize, std::string& archiveName,
                    std::vector<AssetBundle::Entry>& out, EntryIndex& index, std::string& error)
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
    // An entry takes at least 20 bytes of the table: a count past that cannot be met, so it sizes nothing.
    out.reserve(size_t(std::min<uint64_t>(count, tableSize / 20)));
    index.Reserve(out.capacity());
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
        out.push_back(std::move(e));
        if (!index.Add(out, i)) {
            error = "entry '" + out.back().name + "' appears twice";
            out.pop_back();
            return false;
        }
    }
    if (p != end) {
        error = "the table of contents does not match its entry count";
        return false;
    }
    return true;
}

}  // namespace

bool ParseTable(const uint8_t* data, size_t size, uint64_t archiveSize, std::string& archiveName,
                std::vector<AssetBundle::Entry>& out, std::string& error)
{
    EntryIndex index;
    return ParseTableInto(data, size, archiveSize, archiveName, out, index, error);
}

}  // namespace korelfs

namespace {
bool ParseIndexedTable(const uint8_t* data, size_t size, uint64_t archiveSize, detail::AssetBundleSource& src, std::string& error)
{
    return korelfs::ParseTableInto(data, size, archiveSize, src.name, src.entries, src.index, error);
}
}  // namespace

}  // namespace korel
