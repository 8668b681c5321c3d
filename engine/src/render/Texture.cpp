/*
 * Keeps the pixels of 2D and 3D textures on the CPU as full colours and copies them into one GL
 * texture per object. The pixel setters pass values through Store, so a read returns what the
 * format can hold. Pixels reach the GPU in Apply, called directly or by ForSampling when nothing
 * was uploaded since construction or Reinitialize. Filter and wrap changes just mark the sampler
 * dirty and are sent at the next sampling. Without a ready device, uploads and sampling are
 * skipped and the CPU pixels stay usable.
 */
#include "render/Internal.h"

#include <korel/assets/Image.h>
#include <korel/assets/Resources.h>
#include <korel/log/Log.h>
#include <korel/render/Graphics.h>
#include <korel/render/Texture.h>


#include <algorithm>
#include <fstream>
#include <iterator>

namespace korel {

using namespace render;

namespace {

// Decides both how Store rounds and how Upload packs. R16 sits with the float formats: its values
// are kept unrounded and uploaded as floats.
bool EightBit(TextureFormat f)
{
    switch (f) {
    case TextureFormat::RHalf:
    case TextureFormat::RGHalf:
    case TextureFormat::RGBAHalf:
    case TextureFormat::RFloat:
    case TextureFormat::RGFloat:
    case TextureFormat::RGBAFloat:
    case TextureFormat::R16: return false;
    default: return true;
    }
}

// Rounds to the nearest of 256 levels. 0.5 becomes 127.5, rounds to 128 and comes back as 128/255,
// about 0.502.
float Q8(float v) { return std::round(Clamp01(v) * 255.0f) / 255.0f; }

// The colour as the format keeps it.
Color Store(TextureFormat f, Color c)
{
    // Channels the format lacks get the value a shader would read: white for Alpha8, zero green
    // and blue for the red formats, alpha 1 where there is none. Half, float and R16 values are
    // not clamped, so colours above 1 survive here.
    switch (f) {
    case TextureFormat::Alpha8: return {1, 1, 1, Q8(c.a)};
    case TextureFormat::R8: return {Q8(c.r), 0, 0, 1};
    case TextureFormat::RGB24: return {Q8(c.r), Q8(c.g), Q8(c.b), 1};
    case TextureFormat::RHalf:
    case TextureFormat::RFloat:
    case TextureFormat::R16: return {c.r, 0, 0, 1};
    case TextureFormat::RGHalf:
    case TextureFormat::RGFloat: return {c.r, c.g, 0, 1};
    case TextureFormat::RGBAHalf:
    case TextureFormat::RGBAFloat: return c;
    default: return {Q8(c.r), Q8(c.g), Q8(c.b), Q8(c.a)};
    }
}

// Rounds the way Q8 does, so a value already stored in an 8-bit format gives back exactly its
// byte: 128/255 becomes 128.
uint8_t B(float v) { return uint8_t(std::lround(Clamp01(v) * 255.0f)); }

// Uploads colours to the bound texture at `target`.
void Upload(GLenum target, TextureFormat f, int w, int h, int d, const std::vector<Color>& px)
{
    // Needs w * h * d colours in px; the depth is passed on for 3D targets alone. Mip level 0 is
    // the one written.
    if (EightBit(f)) {
        bool alpha = f == TextureFormat::Alpha8, red = f == TextureFormat::R8;
        if (alpha || red) {
            std::vector<uint8_t> bytes(px.size());
            for (size_t i = 0; i < px.size(); ++i) bytes[i] = B(alpha ? px[i].a : px[i].r);
            if (target == GL_TEXTURE_3D)
                glTexImage3D(target, 0, GL_R8, w, h, d, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
            else
                glTexImage2D(target, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
            // The alpha bytes travel in the red channel of a GL_R8 texture. The swizzle makes
            // sampling return (1, 1, 1, alpha), the same colour Store keeps on the CPU.
            if (alpha) {
                glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GL_ONE);
                glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GL_ONE);
                glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_ONE);
                glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_RED);
            }
            return;
        }
        // RGB24 takes this path too; its stored alpha of 1 goes up as 255.
        std::vector<uint8_t> bytes(px.size() * 4);
        for (size_t i = 0; i < px.size(); ++i) {
            bytes[i * 4] = B(px[i].r);
            bytes[i * 4 + 1] = B(px[i].g);
            bytes[i * 4 + 2] = B(px[i].b);
            bytes[i * 4 + 3] = B(px[i].a);
        }
        if (target == GL_TEXTURE_3D)
            glTexImage3D(target, 0, GL_RGBA8, w, h, d, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        else
            glTexImage2D(target, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        return;
    }
    // Hands the Color array straight to GL, which relies on Color being four packed floats. GL
    // converts them to half floats, and the one- and two-channel formats also take up four
    // channels here.
    if (target == GL_TEXTURE_3D)
        glTexImage3D(target, 0, GL_RGBA16F, w, h, d, 0, GL_RGBA, GL_FLOAT, px.data());
    else
        glTexImage2D(target, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, px.data());
}

// Counts the levels of a full chain by halving the largest side, rounding down, until it is 1.
// 256x64 takes 8 halvings and gives 9 levels; 300 goes 150, 75, 37, 18, 9, 4, 2, 1 and also gives
// 9.
int MipCount(int w, int h, int d = 1)
{
    int m = std::max({w, h, d}), n = 1;
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

GLenum Wrap(TextureWrapMode w)
{
    switch (w) {
    case TextureWrapMode::Clamp: return GL_CLAMP_TO_EDGE;
    case TextureWrapMode::Mirror:
    case TextureWrapMode::MirrorOnce: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

// A texture of CPU-side pixels: one GL texture, uploaded by Apply (on first sampling at the latest).
template <class T, GLenum Target>
struct PixelTextureDevice final : TextureDevice {
    // Zero until the first BindForUpload; later uploads reuse the same GL name, even after a
    // change of size.
    GLuint tex = 0;
    // False means that ForSampling must call Apply first. Setting pixels does not clear it, so
    // later edits show up only after another Apply.
    bool uploaded = false;

    ~PixelTextureDevice() override
    {
        // Deleting is a GL call, so it is left out when the device is not ready.
        if (tex && DeviceReady()) glDeleteTextures(1, &tex);
    }
    // Returns 0 without a device. The upload has to come before the sampler step: it creates the
    // GL name and marks the sampler dirty, so the parameters are then set on an existing texture.
    // The cast holds because a texture creates the device made for its own type.
    GLuint ForSampling(Texture& owner) override
    {
        if (!DeviceReady()) return 0;
        auto& t = static_cast<T&>(owner);
        if (!uploaded) t.Apply();
        if (samplerDirty) {
            ApplySampler(t, Target, tex, DeviceAccess::HasMipChain(t));
            samplerDirty = false;
        }
        return tex;
    }
    // Makes the GL texture on first use and binds it for an upload.
    void BindForUpload()
    {
        if (!tex) glGenTextures(1, &tex);
        glBindTexture(Target, tex);
    }
    void Uploaded()
    {
        uploaded = true;
        samplerDirty = true;
    }
};
using Texture2DDevice = PixelTextureDevice<Texture2D, GL_TEXTURE_2D>;
using Texture3DDevice = PixelTextureDevice<Texture3D, GL_TEXTURE_3D>;

// Registers the Texture2D loader while static objects are constructed, through the one instance
// below. A name that matches no file gives an empty Ref without a message from here, while a file
// that fails to load is logged by LoadFromFile.
struct TextureLoader {
    TextureLoader()
    {
        Resources::RegisterLoader<Texture2D>([](const std::string& name) -> Ref<Texture2D> {
            auto path = Resources::FindFile(name, {".png", ".jpg", ".jpeg", ".tga", ".bmp"});
            if (!path) return {};
            auto tex = Texture2D::LoadFromFile(*path);
            if (tex) tex->SetName(name);
            return tex;
        });
    }
} s_textureLoader;

}  // namespace

// Texture

Texture::Texture(std::unique_ptr<TextureDevice> device) : m_device(std::move(device)) {}
Texture::~Texture() = default;

// Makes no GL call, so it works before a device exists; the next ForSampling sends the new
// setting.
void Texture::SetFilterMode(FilterMode f)
{
    m_filter = f;
    m_device->samplerDirty = true;
}

void Texture::SetWrapMode(TextureWrapMode w)
{
    m_wrap = w;
    m_device->samplerDirty = true;
}

// Passes the GL texture name as a pointer value, not as an address to read. The call may upload
// pixels, and gives null when there is no device.
void* Texture::GetNativeTexturePtr() { return reinterpret_cast<void*>(uintptr_t(DeviceAccess::ForSampling(*this))); }

namespace render {

// Leaves the texture bound to the target. A mipmap filter is chosen only when the texture has a
// mip chain, since GL treats a texture with missing levels as incomplete under such a filter.
// Magnification has no mip variants, so it stays nearest or linear.
void ApplySampler(const Texture& owner, GLenum target, GLuint tex, bool hasMips)
{
    glBindTexture(target, tex);
    const FilterMode filter = owner.filterMode();
    GLenum mag = filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    GLenum min = mag;
    if (hasMips)
        min = filter == FilterMode::Point ? GL_NEAREST_MIPMAP_NEAREST
              : filter == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_NEAREST
                                               : GL_LINEAR_MIPMAP_LINEAR;
    const GLint wrap = GLint(Wrap(owner.wrapMode()));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(min));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(mag));
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (target == GL_TEXTURE_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
}

}  // namespace render

// Texture2D

// Sizes a texture can have: at least 1, at most what a device is sure to sample.
static int CheckedSide(const char* type, int v, int maxSide)
{
    // Out-of-range sizes are clamped with a warning instead of failing: with a limit of 16384, 0
    // becomes 1 and 20000 becomes 16384.
    if (v >= 1 && v <= maxSide) return v;
    int c = std::clamp(v, 1, maxSide);
    Log::Warning(std::string(type) + ": size " + std::to_string(v) + " changed to " + std::to_string(c) +
                 " (sides go from 1 to " + std::to_string(maxSide) + ")");
    return c;
}
constexpr int kMax2D = 16384, kMax3D = 2048;

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear)
    : Texture(std::make_unique<Texture2DDevice>()), m_width(CheckedSide("Texture2D", width, kMax2D)),
      m_height(CheckedSide("Texture2D", height, kMax2D)), m_format(format), m_mipChain(mipChain), m_linear(linear)
{
    // Starts from transparent black as the format keeps it: RGB24 begins as opaque black, and
    // Alpha8 as white with alpha 0. Nothing is sent to the GPU yet.
    m_pixels.assign(size_t(m_width) * size_t(m_height), Store(format, Color(0, 0, 0, 0)));
}

int Texture2D::mipmapCount() const { return m_mipChain ? MipCount(m_width, m_height) : 1; }

// Coordinates outside the texture read the nearest edge pixel, so x = -1 reads column 0. SetPixel
// differs: it ignores such coordinates.
Color Texture2D::GetPixel(int x, int y) const
{
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    return m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
}

void Texture2D::SetPixel(int x, int y, Color c)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = Store(m_format, c);
}

std::vector<Color> Texture2D::GetPixels() const { return m_pixels; }

// Takes the whole picture or nothing: on a size mismatch no pixel changes. The order is row by
// row, with x running fastest.
void Texture2D::SetPixels(const std::vector<Color>& pixels)
{
    if (pixels.size() != m_pixels.size()) {
        Log::Error("Texture2D::SetPixels: " + std::to_string(pixels.size()) + " pixels given, the texture has " +
                   std::to_string(m_pixels.size()));
        return;
    }
    for (size_t i = 0; i < pixels.size(); ++i) m_pixels[i] = Store(m_format, pixels[i]);
}

// Channels outside 0 to 1, which the float formats can hold, are clamped to 0 or 255.
std::vector<Color32> Texture2D::GetPixels32() const
{
    std::vector<Color32> out(m_pixels.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {B(m_pixels[i].r), B(m_pixels[i].g), B(m_pixels[i].b), B(m_pixels[i].a)};
    return out;
}

// The size check happens in SetPixels. For RGBA32 the bytes survive the trip: 200 becomes 200/255,
// and Store rounds it back to the same level.
void Texture2D::SetPixels32(const std::vector<Color32>& pixels)
{
    std::vector<Color> c(pixels.size());
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = {pixels[i].r / 255.0f, pixels[i].g / 255.0f, pixels[i].b / 255.0f, pixels[i].a / 255.0f};
    SetPixels(c);
}

// Without a device it returns with uploaded still false, so the first sampling after the device is
// ready tries again. The readable flag is dropped only after a completed upload; from then on
// Apply is refused until Reinitialize sets the flag again.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (!m_readable) {
        Log::Error("Texture2D '" + name() + "': Apply on a texture that is no longer readable");
        return;
    }
    if (!DeviceReady()) return;
    auto& device = DeviceAccess::Device<Texture2DDevice>(*this);
    device.BindForUpload();
    Upload(GL_TEXTURE_2D, m_format, m_width, m_height, 1, m_pixels);
    // Works on the texture bound above and derives the smaller levels from level 0, so it has to
    // follow the upload.
    if (m_mipChain && updateMipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    device.Uploaded();
    if (makeNoLongerReadable) m_readable = false;
}

bool Texture2D::Reinitialize(int width, int height, TextureFormat format, bool mipChain)
{
    // Unlike the constructor, this refuses a bad size instead of clamping it, and checks before
    // changing any member.
    if (width < 1 || height < 1 || width > kMax2D || height > kMax2D) {
        Log::Error("Texture2D::Reinitialize: size " + std::to_string(width) + "x" + std::to_string(height) +
                   " is out of range; the texture is unchanged");
        return false;
    }
    m_width = width;
    m_height = height;
    m_format = format;
    m_mipChain = mipChain;
    m_pixels.assign(size_t(width) * size_t(height), Store(format, Color(0, 0, 0, 0)));
    // The old pixels are gone, so the next sampling must upload again. The GL name is kept and
    // gets new storage then.
    DeviceAccess::Device<Texture2DDevice>(*this).uploaded = false;
    m_readable = true;
    return true;
}

// Changes size and format to fit the picture but keeps the mip setting. If decoding fails or the
// size is refused, it returns false before any pixel is written.
bool Texture2D::LoadImage(const std::vector<uint8_t>& bytes)
{
    auto image = DecodeImage(bytes);
    if (!image || !Reinitialize(image->width, image->height, TextureFormat::RGBA32, m_mipChain)) return false;
    // Our rows go bottom to top, the file's top to bottom. A picture clamped to the size limits keeps its
    // bottom-left part.
    const size_t iw = size_t(image->width), ih = size_t(image->height);
    const size_t w = size_t(m_width), h = std::min(size_t(m_height), ih);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < std::min(w, iw); ++x) {
            // Reads the file's rows from the last one up: in a picture 4 rows high, y = 0 takes
            // file row 3 and y = 3 takes file row 0. The factor 4 is the bytes per pixel.
            const uint8_t* p = &image->rgba[((ih - 1 - y) * iw + x) * 4];
            m_pixels[y * w + x] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
    Apply();
    return true;
}

// Starts with a 1x1 texture that LoadImage resizes. On failure that texture is destroyed at once,
// so the caller gets an empty Ref and no stray object stays behind.
Ref<Texture2D> Texture2D::LoadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("texture '" + path + "': cannot be read");
        return {};
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto tex = New<Texture2D>(1, 1, TextureFormat::RGBA32, false);
    if (!tex->LoadImage(bytes)) {
        Log::Error("texture '" + path + "': not an image that can be decoded");
        DestroyImmediate(tex);
        return {};
    }
    return tex;
}

namespace {
// The slot outlives the texture it refers to. If the texture was destroyed, alive() is false and
// the next call builds a new one, so callers should ask again rather than keep the pointer.
Texture2D* Builtin(Ref<Texture2D>& slot, Color c)
{
    if (!slot.alive()) {
        slot = New<Texture2D>(1, 1, TextureFormat::RGBA32, false);
        slot->SetPixel(0, 0, c);
        slot->hideFlags = HideFlags::HideAndDontSave;
        slot->Apply();
    }
    return slot.get();
}
}  // namespace

Texture2D* Texture2D::whiteTexture()
{
    static Ref<Texture2D> s;
    return Builtin(s, Color::white());
}

Texture2D* Texture2D::blackTexture()
{
    static Ref<Texture2D> s;
    return Builtin(s, Color::black());
}

// Texture3D

Texture3D::Texture3D(int width, int height, int depth, TextureFormat format, bool mipChain)
    : Texture(std::make_unique<Texture3DDevice>()), m_width(CheckedSide("Texture3D", width, kMax3D)),
      m_height(CheckedSide("Texture3D", height, kMax3D)), m_depth(CheckedSide("Texture3D", depth, kMax3D)),
      m_format(format), m_mipChain(mipChain)
{
    if (!SystemInfo::supports3DTextures())
        Log::Warning("Texture3D: the device reports no 3D texture support");
    m_pixels.assign(size_t(m_width) * size_t(m_height) * size_t(m_depth), Store(format, Color(0, 0, 0, 0)));
}

Color Texture3D::GetPixel(int x, int y, int z) const
{
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    z = std::clamp(z, 0, m_depth - 1);
    // Slices follow each other, each stored row by row. With width 4 and height 3, pixel (1, 2, 1)
    // is at (1 * 3 + 2) * 4 + 1 = 21.
    return m_pixels[(size_t(z) * size_t(m_height) + size_t(y)) * size_t(m_width) + size_t(x)];
}

void Texture3D::SetPixel(int x, int y, int z, Color c)
{
    if (x < 0 || y < 0 || z < 0 || x >= m_width || y >= m_height || z >= m_depth) return;
    m_pixels[(size_t(z) * size_t(m_height) + size_t(y)) * size_t(m_width) + size_t(x)] = Store(m_format, c);
}

std::vector<Color> Texture3D::GetPixels() const { return m_pixels; }

// Expects width * height * depth colours, slice after slice; with any other count the texture
// keeps its old pixels.
void Texture3D::SetPixels(const std::vector<Color>& pixels)
{
    if (pixels.size() != m_pixels.size()) {
        Log::Error("Texture3D::SetPixels: " + std::to_string(pixels.size()) + " pixels given, the texture has " +
                   std::to_string(m_pixels.size()));
        return;
    }
    for (size_t i = 0; i < pixels.size(); ++i) m_pixels[i] = Store(m_format, pixels[i]);
}

void Texture3D::SetPixels32(const std::vector<Color32>& pixels)
{
    std::vector<Color> c(pixels.size());
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = {pixels[i].r / 255.0f, pixels[i].g / 255.0f, pixels[i].b / 255.0f, pixels[i].a / 255.0f};
    SetPixels(c);
}

// The second argument is ignored: a 3D texture can be applied again at any time.
void Texture3D::Apply(bool updateMipmaps, bool)
{
    if (!DeviceReady()) return;
    auto& device = DeviceAccess::Device<Texture3DDevice>(*this);
    device.BindForUpload();
    Upload(GL_TEXTURE_3D, m_format, m_width, m_height, m_depth, m_pixels);
    if (m_mipChain && updateMipmaps) glGenerateMipmap(GL_TEXTURE_3D);
    device.Uploaded();
}

}  // namespace korel
