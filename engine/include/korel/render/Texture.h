#pragma once
#include <korel/core/Math.h>
#include <korel/core/Object.h>
#include <korel/render/RenderTypes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korel {

namespace render {
struct DeviceAccess;
struct TextureDevice;
}  // namespace render

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color32&) const = default;
};

// Base of every texture the device can sample. Textures are engine objects: create them with
// korel::New<Texture2D>(...) and hold them by Ref.
class Texture : public Object {
public:
    ~Texture() override;
    std::string TypeName() const override { return "Texture"; }

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual TextureDimension dimension() const = 0;

    FilterMode filterMode() const { return m_filter; }
    void SetFilterMode(FilterMode f);
    TextureWrapMode wrapMode() const { return m_wrap; }
    void SetWrapMode(TextureWrapMode w);
    Vector4 texelSize() const { return {1.0f / float(width() ? width() : 1), 1.0f / float(height() ? height() : 1), float(width()), float(height())}; }

    // The device texture (a GL texture name) for native plugins, made or brought up to date first; none without a
    // device.
    void* GetNativeTexturePtr();

protected:
    explicit Texture(std::unique_ptr<render::TextureDevice> device);
    FilterMode m_filter = FilterMode::Bilinear;
    TextureWrapMode m_wrap = TextureWrapMode::Repeat;

private:
    friend struct render::DeviceAccess;
    std::unique_ptr<render::TextureDevice> m_device;
};

// A 2D texture with CPU-side pixels; rows go bottom to top (pixel (0, 0) is the bottom-left).
class Texture2D : public Texture {
public:
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true,
              bool linear = false);
    std::string TypeName() const override { return "Texture2D"; }

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    TextureDimension dimension() const override { return TextureDimension::Tex2D; }
    TextureFormat format() const { return m_format; }
    // Linear (not sRGB) colour data. The device renders in gamma space, so both kinds sample alike.
    bool isLinear() const { return m_linear; }
    int mipmapCount() const;

    Color GetPixel(int x, int y) const;  // clamped to the edges
    void SetPixel(int x, int y, Color c); // outside the texture: ignored
    std::vector<Color> GetPixels() const;
    void SetPixels(const std::vector<Color>& pixels);   // width x height, row by row; a wrong size is logged and ignored
    std::vector<Color32> GetPixels32() const;
    void SetPixels32(const std::vector<Color32>& pixels);
    // Uploads the pixels to the device.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    // Changes size and format; the pixels become transparent black.
    bool Reinitialize(int width, int height, TextureFormat format, bool mipChain);

    // Decodes PNG or JPEG bytes into this texture (resized, RGBA32) and applies it. False on bad data.
    bool LoadImage(const std::vector<uint8_t>& bytes);
    // A texture from an image file, or none (logged) when it cannot be read.
    static Ref<Texture2D> LoadFromFile(const std::string& path);
    // Built-in 1x1 textures.
    static Texture2D* whiteTexture();
    static Texture2D* blackTexture();

private:
    friend struct render::DeviceAccess;
    int m_width, m_height;
    TextureFormat m_format;
    bool m_mipChain, m_linear;
    bool m_readable = true;
    std::vector<Color> m_pixels;
};

// A 3D texture (volume); the flat pixel order is x + width * y + width * height * z.
class Texture3D : public Texture {
public:
    Texture3D(int width, int height, int depth, TextureFormat format = TextureFormat::RGBA32, bool mipChain = false);
    std::string TypeName() const override { return "Texture3D"; }

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    int depth() const { return m_depth; }
    TextureDimension dimension() const override { return TextureDimension::Tex3D; }
    TextureFormat format() const { return m_format; }

    Color GetPixel(int x, int y, int z) const;
    void SetPixel(int x, int y, int z, Color c);
    std::vector<Color> GetPixels() const;
    void SetPixels(const std::vector<Color>& pixels);  // width x height x depth; a wrong size is logged and ignored
    void SetPixels32(const std::vector<Color32>& pixels);
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

private:
    friend struct render::DeviceAccess;
    int m_width, m_height, m_depth;
    TextureFormat m_format;
    bool m_mipChain;
    std::vector<Color> m_pixels;
};

}  // namespace korel
