/*
 * Keeps the set of host modules for which a supplementary metadata image was registered. MakeImage
 * writes the layout that Register reads: an 8-byte magic, a 2-byte name length with the low byte
 * first, the module name, then the metadata. Register checks the header and the name and records
 * the name alone; the metadata bytes are neither examined nor stored.
 */
#include <korel/Engine.h>
#include <korel/runtime/Metadata.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace korel {

namespace {
// Eight characters without a closing zero, hence memcmp and sizeof rather than string functions.
constexpr char kMagic[8] = {'K', 'o', 'r', 'e', 'l', 'M', 'D', '1'};

// The transparent comparator lets IsRegistered look up a string_view without building a string.
std::set<std::string, std::less<>>& Registered()
{
    static auto* s = new std::set<std::string, std::less<>>();
    return *s;
}
const EngineReset s_reset([] { Registered().clear(); });
}  // namespace

const char* MetadataResultName(MetadataResult r)
{
    switch (r) {
    case MetadataResult::OK: return "OK";
    case MetadataResult::NotMetadataImage: return "NotMetadataImage";
    case MetadataResult::AlreadyRegistered: return "AlreadyRegistered";
    case MetadataResult::NoSuchHostModule: return "NoSuchHostModule";
    }
    return "?";
}

const std::vector<std::string>& SupplementaryMetadata::HostModules()
{
    static const std::vector<std::string> names = {
        "mscorlib.dll",
        "System.dll",
        "System.Core.dll",
        "KorelEngine.CoreModule.dll",
        "Korel.BehaviourTree.Runtime.dll",
        "Korel.Tween.dll",
        "Korel.Json.dll",
        "Korel.InspectorAttributes.dll",
        "Korel.PostProcessing.Runtime.dll",
        "KorelEngine.AndroidJNIModule.dll",
        "KorelEngine.AssetBundleModule.dll",
        "wx-runtime.dll",
    };
    return names;
}

MetadataResult SupplementaryMetadata::Register(std::span<const uint8_t> image, MetadataMode mode)
{
    (void)mode;  // superset mode: the image may describe more than the host module holds
    // The size test comes first, so that the magic and both length bytes can be read. It asks for
    // at least 8 + 2 = 10 bytes.
    if (image.size() < sizeof kMagic + 2 || std::memcmp(image.data(), kMagic, sizeof kMagic) != 0)
        return MetadataResult::NotMetadataImage;
    // Length bytes 44 and 1 give 44 + 256 = 300.
    size_t len = size_t(image[8]) | size_t(image[9]) << 8;
    // For "mscorlib.dll", 12 characters, the image needs at least 22 bytes. An image that ends
    // right after the name is accepted.
    if (len == 0 || image.size() < 10 + len) return MetadataResult::NotMetadataImage;
    std::string name(reinterpret_cast<const char*>(image.data() + 10), len);
    const auto& hosts = HostModules();
    // The name must match a listed one exactly, including case. Failing here leaves the set
    // unchanged.
    if (std::find(hosts.begin(), hosts.end(), name) == hosts.end()) return MetadataResult::NoSuchHostModule;
    // insert both tests and records, so a second image for the same module is refused even if its
    // metadata differs.
    if (!Registered().insert(name).second) return MetadataResult::AlreadyRegistered;
    return MetadataResult::OK;
}

MetadataResult SupplementaryMetadata::Register(std::string_view image, MetadataMode mode)
{
    return Register(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.data()), image.size()), mode);
}

bool SupplementaryMetadata::IsRegistered(std::string_view hostModule) { return Registered().count(hostModule) > 0; }
size_t SupplementaryMetadata::RegisteredCount() { return Registered().size(); }

std::vector<uint8_t> SupplementaryMetadata::MakeImage(std::string_view hostModule, std::span<const uint8_t> metadata)
{
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    // The length field has 16 bits, so a longer name is cut to 65535 bytes. An empty name gives an
    // image that Register rejects.
    size_t len = std::min<size_t>(hostModule.size(), 0xffff);
    out.push_back(uint8_t(len & 0xff));
    out.push_back(uint8_t(len >> 8));
    out.insert(out.end(), hostModule.begin(), hostModule.begin() + len);
    out.insert(out.end(), metadata.begin(), metadata.end());
    return out;
}

}  // namespace korel
