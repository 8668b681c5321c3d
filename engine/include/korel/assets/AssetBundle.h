#pragma once
#include <korel/core/Object.h>
#include <korel/routine/Routine.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace korel {

// An asset holding raw bytes: text files, code module images, metadata images.
class TextAsset : public Object {
public:
    TextAsset(std::string name, std::vector<uint8_t> bytes);
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // The bytes as UTF-8 text.
    std::string text() const { return std::string(m_bytes.begin(), m_bytes.end()); }
    std::string TypeName() const override { return "TextAsset"; }

private:
    std::vector<uint8_t> m_bytes;
};

class AssetBundle;
namespace detail {
struct AssetBundleSource;  // a parsed archive (engine/src/assets/AssetBundle.cpp)
struct AssetBundleLoader;  // makes archives from sources and finishes their requests (the same file)
}  // namespace detail

// An archive load under way, awaited in a routine with `co_await request->Wait();`.
// The archive is handed over on the main thread, at the start of a later frame.
class AssetBundleCreateRequest : public std::enable_shared_from_this<AssetBundleCreateRequest> {
public:
    bool isDone() const { return m_done; }
    // A wait that holds once the load is done (it keeps the request alive while it waits).
    WaitCondition Wait();
    // The loaded archive, or none when the load failed (or is not done).
    Ref<AssetBundle> assetBundle() const { return m_bundle; }

private:
    friend struct detail::AssetBundleLoader;
    bool m_done = false;
    Ref<AssetBundle> m_bundle;
};

// An archive in the "KorelFS" format: the seven bytes "KorelFS", a format version, a table of contents and the
// entries. The table is read when the archive loads; entries are read on demand (from the file, at the byte
// offset the archive was loaded from, or from memory). A malformed archive loads as none, with a log line.
class AssetBundle : public Object {
public:
    enum class EntryKind : uint8_t { Data = 0, Scene = 1 };
    struct Entry {
        std::string name;
        EntryKind kind = EntryKind::Data;
        uint64_t offset = 0;  // from the archive's first byte
        uint64_t size = 0;
    };

    // `crc` 0 skips the check (archives carry no CRC; any other value is accepted and ignored).
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, uint32_t crc = 0,
                                                                       uint64_t offset = 0);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<uint8_t> bytes);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::shared_ptr<const std::vector<uint8_t>> bytes);
    // Synchronous forms.
    static Ref<AssetBundle> LoadFromFile(const std::string& path, uint32_t crc = 0, uint64_t offset = 0);
    static Ref<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes);
    // Every archive loaded and not unloaded, in load order.
    static std::vector<Ref<AssetBundle>> GetAllLoadedAssetBundles();

    // Typed look-up by entry name (exact, else ignoring ASCII letter case). Only TextAsset is held in archives;
    // every other type finds nothing. A second look-up answers the same object while it is alive.
    template <class T>
    Ref<T> LoadAsset(const std::string& name)
    {
        if constexpr (std::is_same_v<T, TextAsset> || std::is_same_v<T, Object>)
            return LoadTextAsset(name);
        else
            return {};
    }
    Ref<TextAsset> LoadTextAsset(const std::string& name);
    bool Contains(const std::string& name) const;
    std::vector<std::string> GetAllAssetNames() const;
    // Names of the scenes the archive holds (entries of kind Scene, without their ".scene" extension).
    std::vector<std::string> GetAllScenePaths() const;
    // The JSON text of a scene held here, or nothing.
    std::optional<std::string> LoadSceneText(const std::string& sceneName) const;
    const std::vector<Entry>& entries() const;

    // Unloads the archive (the handle stops being alive). With `unloadAllLoadedObjects` the assets loaded from it
    // are destroyed too; without, they stay alive.
    void Unload(bool unloadAllLoadedObjects);

    std::string TypeName() const override { return "AssetBundle"; }
    ~AssetBundle() override;

protected:
    void OnObjectDestroyed() override;

private:
    // Made by the loads above from a parsed archive.
    friend struct detail::AssetBundleLoader;
    explicit AssetBundle(std::shared_ptr<detail::AssetBundleSource> source);
    std::optional<std::vector<uint8_t>> ReadEntry(const Entry& e) const;
    const Entry* FindEntry(const std::string& name, EntryKind kind) const;

    std::shared_ptr<detail::AssetBundleSource> m_source;
    // Every asset loaded from here in load order (an unload destroys them in that order), and per entry the place
    // of its latest asset in that list plus one (0: none yet; sized on the first load).
    std::vector<Ref<TextAsset>> m_loaded;
    std::vector<uint32_t> m_loadedSlot;
};

// The archive format, for tools and tests.
namespace korelfs {
inline constexpr char kSignature[7] = {'K', 'o', 'r', 'e', 'l', 'F', 'S'};
inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kHeaderSize = 16;  // signature, version, entry count (u32 LE), table size (u32 LE)
inline constexpr size_t kPrefixBlockSize = 13;

struct PackEntry {
    std::string name;
    AssetBundle::EntryKind kind = AssetBundle::EntryKind::Data;
    std::vector<uint8_t> bytes;
};
// Layout (integers little-endian):
//   header  "KorelFS", u8 version (1), u32 entry count, u32 table size in bytes
//   table   u16 length + archive name (UTF-8), then per entry: u16 length + name, u8 kind, u64 offset, u64 size
//   data    the entries' bytes; offsets count from the archive's first byte
// Builds an archive; `prefixBlocks` 13-byte blocks ("KorelFS" and six zero bytes) go in front of it. A name longer
// than 65535 bytes raises std::length_error.
std::vector<uint8_t> Pack(const std::string& archiveName, const std::vector<PackEntry>& entries, int prefixBlocks = 0);
// What goes before the entries' bytes (prefix blocks, header, table), for writers that stream the entries behind
// it in this order; the same checks as Pack. An entry with an `alignment` starts at a multiple of it from the
// file's first byte (prefix blocks included), zero bytes filling the gap before it; `starts`, when given, receives
// where each entry starts in the file.
struct PackEntrySize {
    std::string name;
    AssetBundle::EntryKind kind = AssetBundle::EntryKind::Data;
    uint64_t size = 0;
    uint64_t alignment = 1;
};
std::vector<uint8_t> PackHead(const std::string& archiveName, const std::vector<PackEntrySize>& entries,
                              int prefixBlocks = 0, std::vector<uint64_t>* starts = nullptr);
// Parses header and table of an archive; `data` begins at the archive's first byte and holds at least the header
// and the table; `archiveSize` is the whole archive's size. False with `error` set when it is malformed.
bool ParseTable(const uint8_t* data, size_t size, uint64_t archiveSize, std::string& archiveName,
                std::vector<AssetBundle::Entry>& out, std::string& error);
}  // namespace korelfs

}  // namespace korel
