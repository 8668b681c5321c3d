#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korel {

// 8-bit RGBA pixels, rows from the top of the picture down, as image files hold them.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The largest picture decoded: sides as the largest texture, and at most this many bytes of RGBA pixels.
inline constexpr int kMaxImageSide = 16384;
inline constexpr size_t kMaxImageBytes = size_t(256) << 20;

// PNG files, the one picture format of sprites and textures; any other format is refused. A header whose size
// passes the limits above, or that the file's bytes could not hold, is refused before any pixel memory is taken.
// Failures give nothing and, when asked, the reason.
std::optional<PixelImage> DecodeImage(const std::vector<uint8_t>& bytes, std::string* error = nullptr);
std::optional<PixelImage> ReadImageFile(const std::string& path, std::string* error = nullptr);
bool WritePng(const std::string& path, const PixelImage& image);

}  // namespace korel
