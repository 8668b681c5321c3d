#pragma once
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

// Image files (PNG, JPEG and the other formats stb_image reads). Failures give nothing and, when asked, the reason.
std::optional<PixelImage> DecodeImage(const std::vector<uint8_t>& bytes, std::string* error = nullptr);
std::optional<PixelImage> ReadImageFile(const std::string& path, std::string* error = nullptr);
bool WritePng(const std::string& path, const PixelImage& image);

}  // namespace korel
