#pragma once
// Supplementary metadata for the host's ahead-of-time modules. An image is "KorelMD1", the host module's file
// name (16-bit little-endian length, then its bytes) and the metadata itself.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korel {

enum class MetadataMode { SuperSet };
enum class MetadataResult { OK, NotMetadataImage, AlreadyRegistered, NoSuchHostModule };
const char* MetadataResultName(MetadataResult r);

class SupplementaryMetadata {
public:
    // The host's twelve ahead-of-time modules by file name: the four essential ones first.
    static const std::vector<std::string>& HostModules();
    static MetadataResult Register(std::span<const uint8_t> image, MetadataMode mode);
    static MetadataResult Register(std::string_view image, MetadataMode mode);
    static bool IsRegistered(std::string_view hostModule);
    static size_t RegisteredCount();
    static std::vector<uint8_t> MakeImage(std::string_view hostModule, std::span<const uint8_t> metadata = {});
};

}  // namespace korel
