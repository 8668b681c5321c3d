/*
 * Turns PNG bytes into 8-bit RGBA pixels and writes such pixels back as PNG, through libpng's
 * simplified png_image interface. ReadImageFile loads a file into memory and hands it to
 * DecodeImage, which checks the signature, the header and the claimed size before it allocates any
 * pixels. A failed read gives an empty optional with a reason in the caller's error string, a
 * failed write just false.
 */
#include <korel/assets/Image.h>

#include <png.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace korel {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Deflate packs at most about 1032 bytes into one; the smallest a picture's rows can be is one bit a pixel and a
// filter byte a row. A header announcing more than the file could hold is refused before its pixels are made.
bool FileCanHold(uint64_t width, uint64_t height, size_t fileSize)
{
    // A 1000 x 1000 header needs at least 1000 * (1 + 125) = 126000 bytes, while a 100-byte file
    // is allowed 100 * 1100 + 4096 = 114096, so it is refused.
    uint64_t leastRaw = height * (1 + (width + 7) / 8);
    return leastRaw <= uint64_t(fileSize) * 1100 + 4096;
}

void Fail(std::string* error, std::string reason)
{
    if (error) *error = std::move(reason);
}

}  // namespace

std::optional<PixelImage> DecodeImage(const std::vector<uint8_t>& bytes, std::string* error)
{
    if (bytes.empty()) {
        Fail(error, "no data");
        return std::nullopt;
    }
    // The length is tested first, so that the comparison cannot read past the end of a short
    // buffer.
    if (bytes.size() < sizeof kPngSignature || !std::equal(kPngSignature, kPngSignature + 8, bytes.begin())) {
        Fail(error, "not a PNG picture (PNG is the only picture format read)");
        return std::nullopt;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        Fail(error, std::string("bad PNG picture: ") + image.message);
        png_image_free(&image);
        return std::nullopt;
    }
    const uint64_t w = image.width, h = image.height;
    if (w < 1 || h < 1 || w > uint64_t(kMaxImageSide) || h > uint64_t(kMaxImageSide) || w * h * 4 > kMaxImageBytes) {
        Fail(error, "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, over the limit of " +
                        std::to_string(kMaxImageSide) + " pixels a side and " + std::to_string(kMaxImageBytes >> 20) +
                        " MiB");
        png_image_free(&image);
        return std::nullopt;
    }
    if (!FileCanHold(w, h, bytes.size())) {
        Fail(error, "the picture claims " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than its " +
                        std::to_string(bytes.size()) + " bytes can hold");
        png_image_free(&image);
        return std::nullopt;
    }
    // Set between the two libpng calls: it makes libpng convert whatever colour type is stored to
    // four bytes a pixel, which the buffer size and the row stride of w * 4 rely on.
    image.format = PNG_FORMAT_RGBA;
    PixelImage out{int(w), int(h), std::vector<uint8_t>(size_t(w * h * 4))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), png_int_32(w * 4), nullptr)) {
        Fail(error, std::string("bad PNG picture: ") + image.message);
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

std::optional<PixelImage> ReadImageFile(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, "cannot be opened");
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeImage(bytes, error);
}

bool WritePng(const std::string& path, const PixelImage& image)
{
    // libpng is given no buffer length, so a short buffer would be read past its end; 2 x 3 pixels
    // must come with exactly 24 bytes.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        return false;
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = png_uint_32(image.width);
    out.height = png_uint_32(image.height);
    out.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_file(&out, path.c_str(), 0, image.rgba.data(), png_int_32(image.width * 4), nullptr) != 0;
    png_image_free(&out);
    return ok;
}

}  // namespace korel
