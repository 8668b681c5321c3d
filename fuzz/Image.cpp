// Image files, through the engine's one decoder that textures, sprites and screenshots use.
#include <korel/assets/Image.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto image = korel::DecodeImage(std::vector<uint8_t>(data, data + size), &error);
    if (image && (image->width <= 0 || image->height <= 0 ||
                  image->rgba.size() != size_t(image->width) * size_t(image->height) * 4))
        std::abort();  // a decoded picture always holds width x height RGBA pixels
    return 0;
}
