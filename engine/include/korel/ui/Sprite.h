#pragma once
#include <korel/core/Math.h>
#include <korel/core/Object.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korel {

// Pixels in CPU memory that the user interface draws from: RGBA, 8 bits a channel, first row at the top.
// `version` changes whenever the pixels do, so that a drawing back end knows when to upload again.
struct UITexture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint64_t version = 1;
};

// A picture for images, with nine-slice borders. Loaded by resource name from "<name>.png" in the resources
// folder; the borders come from "<name>.sprite.json" beside it ({"border": [left, bottom, right, top],
// "pixelsPerUnit": 100}), and are zero without it.
class Sprite : public Object {
public:
    std::string TypeName() const override { return "Sprite"; }

    // Reads a PNG file; empty (with an error line) when it cannot be read.
    static Ref<Sprite> LoadPng(const std::string& path);
    static Ref<Sprite> Create(std::shared_ptr<UITexture> texture, Vector4 border = {}, float pixelsPerUnit = 100);

    const std::shared_ptr<UITexture>& texture() const { return m_texture; }
    int width() const { return m_texture ? m_texture->width : 0; }
    int height() const { return m_texture ? m_texture->height : 0; }
    // Left, bottom, right, top, in pixels.
    Vector4 border() const { return m_border; }
    float pixelsPerUnit() const { return m_pixelsPerUnit; }

private:
    std::shared_ptr<UITexture> m_texture;
    Vector4 m_border;
    float m_pixelsPerUnit = 100;
};

}  // namespace korel
