/*
 * Implements render textures: their formats, their OpenGL storage, and a pool of temporary ones. A
 * descriptor is first normalised, and storage is created from it only when the texture is drawn
 * into, sampled or read. A multisampled texture is drawn into a renderbuffer and copied to a plain
 * texture, the resolve, before its image is used. BindForDrawing marks that copy as due and
 * ResolveIfNeeded performs it. Changing the descriptor frees the storage, and the next use makes
 * it anew. The pool hands out textures by matching descriptors and destroys those left idle, using
 * a frame counter shared with the storage.
 */
#include "render/Internal.h"

#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/render/Graphics.h>
#include <korel/render/RenderTexture.h>

#include <fmt/format.h>

namespace korel {

using namespace render;

const char* RenderTextureFormatName(RenderTextureFormat f)
{
    switch (f) {
    case RenderTextureFormat::ARGB32: return "ARGB32";
    case RenderTextureFormat::Depth: return "Depth";
    case RenderTextureFormat::ARGBHalf: return "ARGBHalf";
    case RenderTextureFormat::Shadowmap: return "Shadowmap";
    case RenderTextureFormat::RGB565: return "RGB565";
    case RenderTextureFormat::ARGB4444: return "ARGB4444";
    case RenderTextureFormat::ARGB1555: return "ARGB1555";
    case RenderTextureFormat::Default: return "Default";
    case RenderTextureFormat::ARGB2101010: return "ARGB2101010";
    case RenderTextureFormat::DefaultHDR: return "DefaultHDR";
    case RenderTextureFormat::ARGB64: return "ARGB64";
    case RenderTextureFormat::ARGBFloat: return "ARGBFloat";
    case RenderTextureFormat::RGFloat: return "RGFloat";
    case RenderTextureFormat::RGHalf: return "RGHalf";
    case RenderTextureFormat::RFloat: return "RFloat";
    case RenderTextureFormat::RHalf: return "RHalf";
    case RenderTextureFormat::R8: return "R8";
    case RenderTextureFormat::ARGBInt: return "ARGBInt";
    case RenderTextureFormat::RGInt: return "RGInt";
    case RenderTextureFormat::RInt: return "RInt";
    case RenderTextureFormat::BGRA32: return "BGRA32";
    case RenderTextureFormat::RGB111110Float: return "RGB111110Float";
    case RenderTextureFormat::RG32: return "RG32";
    case RenderTextureFormat::RGBAUShort: return "RGBAUShort";
    case RenderTextureFormat::RG16: return "RG16";
    case RenderTextureFormat::R16: return "R16";
    }
    return "Unknown";
}

// Several formats share one result, as the integer and 16-bit formats are kept as floats. The sRGB
// flag matters for ARGB32 and Default only.
GraphicsFormat ToGraphicsFormat(RenderTextureFormat f, bool sRGB)
{
    switch (f) {
    case RenderTextureFormat::ARGB32:
    case RenderTextureFormat::Default: return sRGB ? GraphicsFormat::R8G8B8A8_SRGB : GraphicsFormat::R8G8B8A8_UNorm;
    case RenderTextureFormat::BGRA32: return GraphicsFormat::B8G8R8A8_UNorm;
    case RenderTextureFormat::ARGBHalf:
    case RenderTextureFormat::DefaultHDR:
    case RenderTextureFormat::ARGB64:
    case RenderTextureFormat::RGBAUShort: return GraphicsFormat::R16G16B16A16_SFloat;
    case RenderTextureFormat::ARGBFloat:
    case RenderTextureFormat::ARGBInt: return GraphicsFormat::R32G32B32A32_SFloat;
    case RenderTextureFormat::RGB565: return GraphicsFormat::R5G6B5_UNormPack16;
    case RenderTextureFormat::ARGB4444: return GraphicsFormat::R4G4B4A4_UNormPack16;
    case RenderTextureFormat::ARGB1555: return GraphicsFormat::A1R5G5B5_UNormPack16;
    case RenderTextureFormat::ARGB2101010: return GraphicsFormat::A2B10G10R10_UNormPack32;
    case RenderTextureFormat::RGB111110Float: return GraphicsFormat::B10G11R11_UFloatPack32;
    case RenderTextureFormat::RGFloat:
    case RenderTextureFormat::RGInt:
    case RenderTextureFormat::RG32: return GraphicsFormat::R32G32_SFloat;
    case RenderTextureFormat::RGHalf: return GraphicsFormat::R16G16_SFloat;
    case RenderTextureFormat::RFloat:
    case RenderTextureFormat::RInt: return GraphicsFormat::R32_SFloat;
    case RenderTextureFormat::RHalf: return GraphicsFormat::R16_SFloat;
    case RenderTextureFormat::R8: return GraphicsFormat::R8_UNorm;
    case RenderTextureFormat::RG16: return GraphicsFormat::R8G8_UNorm;
    case RenderTextureFormat::R16: return GraphicsFormat::R16_UNorm;
    case RenderTextureFormat::Depth:
    case RenderTextureFormat::Shadowmap: return GraphicsFormat::D24_UNorm_S8_UInt;
    }
    return GraphicsFormat::None;
}

// Not an exact inverse of ToGraphicsFormat: ARGB64 turns into R16G16B16A16_SFloat, which comes
// back as ARGBHalf. Both R8G8B8A8 variants give ARGB32, so the caller has to keep the sRGB part
// separately.
RenderTextureFormat ToRenderTextureFormat(GraphicsFormat f)
{
    switch (f) {
    case GraphicsFormat::R8_UNorm: return RenderTextureFormat::R8;
    case GraphicsFormat::R8G8_UNorm: return RenderTextureFormat::RG16;
    case GraphicsFormat::R8G8B8A8_SRGB:
    case GraphicsFormat::R8G8B8A8_UNorm: return RenderTextureFormat::ARGB32;
    case GraphicsFormat::R16_UNorm: return RenderTextureFormat::R16;
    case GraphicsFormat::R16_SFloat: return RenderTextureFormat::RHalf;
    case GraphicsFormat::R16G16_SFloat: return RenderTextureFormat::RGHalf;
    case GraphicsFormat::R16G16B16A16_SFloat: return RenderTextureFormat::ARGBHalf;
    case GraphicsFormat::R32_SFloat: return RenderTextureFormat::RFloat;
    case GraphicsFormat::R32G32_SFloat: return RenderTextureFormat::RGFloat;
    case GraphicsFormat::R32G32B32A32_SFloat: return RenderTextureFormat::ARGBFloat;
    case GraphicsFormat::B8G8R8A8_UNorm: return RenderTextureFormat::BGRA32;
    case GraphicsFormat::R4G4B4A4_UNormPack16: return RenderTextureFormat::ARGB4444;
    case GraphicsFormat::R5G6B5_UNormPack16: return RenderTextureFormat::RGB565;
    case GraphicsFormat::A1R5G5B5_UNormPack16: return RenderTextureFormat::ARGB1555;
    case GraphicsFormat::A2B10G10R10_UNormPack32: return RenderTextureFormat::ARGB2101010;
    case GraphicsFormat::B10G11R11_UFloatPack32: return RenderTextureFormat::RGB111110Float;
    case GraphicsFormat::D24_UNorm_S8_UInt: return RenderTextureFormat::Depth;
    case GraphicsFormat::None: break;
    }
    return RenderTextureFormat::Default;
}

namespace render {

// True for formats whose storage is floating point. ReadPixels then reads floats instead of bytes,
// and emulated OpenGL ES 2 replaces the format. R16 belongs here because it is stored as GL_R16F.
bool IsHDR(RenderTextureFormat f)
{
    switch (f) {
    case RenderTextureFormat::ARGBHalf:
    case RenderTextureFormat::DefaultHDR:
    case RenderTextureFormat::ARGB64:
    case RenderTextureFormat::RGBAUShort:
    case RenderTextureFormat::ARGBFloat:
    case RenderTextureFormat::ARGBInt:
    case RenderTextureFormat::RGB111110Float:
    case RenderTextureFormat::RGFloat:
    case RenderTextureFormat::RGInt:
    case RenderTextureFormat::RG32:
    case RenderTextureFormat::RGHalf:
    case RenderTextureFormat::RFloat:
    case RenderTextureFormat::RInt:
    case RenderTextureFormat::RHalf:
    case RenderTextureFormat::R16: return true;
    default: return false;
    }
}

// Integer and 16-bit normalised formats are stored as floats: every format stays samplable as colour.
GLFormat RenderTextureGLFormat(RenderTextureFormat f, bool sRGB)
{
    // The format and type describe pixel data, yet glTexImage2D demands a pair that fits the
    // internal format even when no data is passed. ReadPixels also uses the format to tell whether
    // there is an alpha channel.
    switch (ToGraphicsFormat(f, sRGB)) {
    case GraphicsFormat::R8G8B8A8_SRGB: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case GraphicsFormat::R8G8B8A8_UNorm:
    case GraphicsFormat::B8G8R8A8_UNorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case GraphicsFormat::R16G16B16A16_SFloat: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case GraphicsFormat::R32G32B32A32_SFloat: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case GraphicsFormat::R5G6B5_UNormPack16: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case GraphicsFormat::R4G4B4A4_UNormPack16: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case GraphicsFormat::A1R5G5B5_UNormPack16: return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case GraphicsFormat::A2B10G10R10_UNormPack32: return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
    case GraphicsFormat::B10G11R11_UFloatPack32: return {GL_R11F_G11F_B10F, GL_RGB, GL_FLOAT};
    case GraphicsFormat::R32G32_SFloat: return {GL_RG32F, GL_RG, GL_FLOAT};
    case GraphicsFormat::R16G16_SFloat: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case GraphicsFormat::R32_SFloat: return {GL_R32F, GL_RED, GL_FLOAT};
    case GraphicsFormat::R16_SFloat:
    case GraphicsFormat::R16_UNorm: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case GraphicsFormat::R8_UNorm: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case GraphicsFormat::R8G8_UNorm: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case GraphicsFormat::D24_UNorm_S8_UInt: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    case GraphicsFormat::None: break;
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

}  // namespace render

// Descriptor

RenderTextureDescriptor::RenderTextureDescriptor(int w, int h, RenderTextureFormat fmt, int depthBits)
    : width(w), height(h), colorFormat(fmt), depthBufferBits(depthBits)
{
}

RenderTextureDescriptor::RenderTextureDescriptor(int w, int h, GraphicsFormat fmt, int depthBits)
    : width(w), height(h), depthBufferBits(depthBits)
{
    SetGraphicsFormat(fmt);
}

// Sets colour format and sRGB flag together, since the colour format alone cannot tell
// R8G8B8A8_SRGB from R8G8B8A8_UNorm.
void RenderTextureDescriptor::SetGraphicsFormat(GraphicsFormat f)
{
    colorFormat = ToRenderTextureFormat(f);
    sRGB = f == GraphicsFormat::R8G8B8A8_SRGB;
}

// RenderTexture

namespace {

// The frame counter of the pool. It stands outside the pool so that the storage can stamp its last
// use with the same clock.
int& PoolFrame()
{
    static int frame = 0;
    return frame;
}

// Rounds down to a supported count: 3 gives 2, 6 gives 4, 16 gives 8, and 0 or less gives 1.
int NormalizeSamples(int n)
{
    int s = n >= 8 ? 8 : n >= 4 ? 4 : n >= 2 ? 2 : 1;
    return s;
}

// Normalises a descriptor and warns if the size had to be raised. The message shows the size as
// requested.
RenderTextureDescriptor Checked(const RenderTextureDescriptor& d)
{
    if (d.width < 1 || d.height < 1)
        Log::Warning(fmt::format("render texture size {}x{} raised to at least 1x1", d.width, d.height));
    return RenderTexture::MadeFrom(d);
}

RenderTextureDescriptor MakeDesc(int w, int h, int depth, RenderTextureFormat fmt, RenderTextureReadWrite rw)
{
    RenderTextureDescriptor d(w, h, fmt, depth);
    // Any mode other than sRGB counts as linear.
    d.sRGB = rw == RenderTextureReadWrite::sRGB;
    return d;
}

// The storage of a render texture, made by Create and freed by Release.
struct RenderTextureDevice final : TextureDevice {
    GLuint fbo = 0;         // the framebuffer drawn into (multisampled when antiAliasing > 1)
    GLuint colorTex = 0;    // single-sample colour texture (sampling; resolve target)
    GLuint colorRb = 0;     // multisampled colour renderbuffer
    // Depth buffer, with stencil unless 16 bits were asked for. It stays 0 for the depth formats,
    // whose depth lives in colorTex.
    GLuint depthRb = 0;
    // Framebuffer around colorTex, made only with multisampling, as the destination of the
    // resolve.
    GLuint resolveFbo = 0;
    // Set when the multisampled image may be newer than colorTex.
    bool needsResolve = false;
    int lastUse = 0;  // pool frame of the last draw into or sampling of it

    GLuint ForSampling(Texture& owner) override;
    void ResolveIfNeeded(const RenderTexture& owner);
    // The framebuffer holding the single-sample image (resolved first); 0 without storage.
    GLuint ResolvedFramebuffer(RenderTexture& owner);
};

// The cast holds because each RenderTexture constructor creates a RenderTextureDevice.
RenderTextureDevice& Dev(const RenderTexture& rt) { return DeviceAccess::Device<RenderTextureDevice>(rt); }

}  // namespace

// Brings a descriptor into the form textures are really made with. Descriptors are compared for
// equality in ChangeDesc and in the pool, so equivalent requests must come out identical here.
RenderTextureDescriptor RenderTexture::MadeFrom(RenderTextureDescriptor d)
{
    d.width = std::max(1, d.width);
    d.height = std::max(1, d.height);
    // Other depths move to a supported one: 8 becomes 16, while 20 and 48 become 24.
    if (d.depthBufferBits != 0 && d.depthBufferBits != 16 && d.depthBufferBits != 24 && d.depthBufferBits != 32)
        d.depthBufferBits = d.depthBufferBits < 16 ? 16 : 24;
    d.msaaSamples = NormalizeSamples(d.msaaSamples);
    // An OpenGL ES 2 device renders to 8-bit colour only, without multisampling.
    if (GraphicsSettings::emulateGLES2()) {
        if (IsHDR(d.colorFormat)) d.colorFormat = RenderTextureFormat::ARGB32;
        d.msaaSamples = 1;
    }
    return d;
}

// Stores the checked descriptor and sampling defaults without any GL work, so a texture can be
// constructed before the device is ready.
RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format, RenderTextureReadWrite rw)
    : Texture(std::make_unique<RenderTextureDevice>()), m_desc(Checked(MakeDesc(width, height, depth, format, rw)))
{
    m_filter = FilterMode::Bilinear;
    m_wrap = TextureWrapMode::Clamp;
}

RenderTexture::RenderTexture(int width, int height, int depth, GraphicsFormat format)
    : Texture(std::make_unique<RenderTextureDevice>()), m_desc(Checked(RenderTextureDescriptor(width, height, format, depth)))
{
    m_filter = FilterMode::Bilinear;
    m_wrap = TextureWrapMode::Clamp;
}

RenderTexture::RenderTexture(const RenderTextureDescriptor& desc)
    : Texture(std::make_unique<RenderTextureDevice>()), m_desc(Checked(desc))
{
    m_filter = FilterMode::Bilinear;
    m_wrap = TextureWrapMode::Clamp;
}

RenderTexture::~RenderTexture()
{
    // The global state must not keep pointing at a destroyed texture.
    if (State().target == this) State().target = nullptr;
    Release();
}

// Compares after normalising, so a request that comes to the same values, such as 3 samples on a
// texture with 2, keeps the storage and its image. A real change discards both. The old storage is
// released before the descriptor is replaced.
void RenderTexture::ChangeDesc(const RenderTextureDescriptor& d)
{
    RenderTextureDescriptor n = Checked(d);
    if (n == m_desc) return;
    Release();
    m_desc = n;
}

void RenderTexture::SetWidth(int w) { auto d = m_desc; d.width = w; ChangeDesc(d); }
void RenderTexture::SetHeight(int h) { auto d = m_desc; d.height = h; ChangeDesc(d); }
void RenderTexture::SetDepth(int bits) { auto d = m_desc; d.depthBufferBits = bits; ChangeDesc(d); }
void RenderTexture::SetFormat(RenderTextureFormat f) { auto d = m_desc; d.colorFormat = f; ChangeDesc(d); }
void RenderTexture::SetAntiAliasing(int samples) { auto d = m_desc; d.msaaSamples = samples; ChangeDesc(d); }

// Makes the storage, or returns true at once if it exists. On failure everything made so far is
// released, so a later call tries again from the start.
bool RenderTexture::Create()
{
    auto& dev = Dev(*this);
    // A nonzero fbo is the mark of existing storage, here and in IsCreated.
    if (dev.fbo) return true;
    if (!DeviceReady()) return false;
    int w = m_desc.width, h = m_desc.height;
    // The device may allow fewer samples than requested. The descriptor keeps the requested count.
    int samples = std::min(m_desc.msaaSamples, MaxSamples());
    bool depthOnly = m_desc.colorFormat == RenderTextureFormat::Depth || m_desc.colorFormat == RenderTextureFormat::Shadowmap;
    GLFormat f = RenderTextureGLFormat(m_desc.colorFormat, m_desc.sRGB);
    GLint prevFbo = 0;
    // Storage can be created in the middle of other drawing, for example on first sampling, so the
    // bound framebuffer is put back afterwards.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFbo);

    glGenTextures(1, &dev.colorTex);
    glBindTexture(GL_TEXTURE_2D, dev.colorTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.internal), w, h, 0, f.format, f.type, nullptr);
    // A new GL texture starts with default sampler settings; ForSampling applies the owner's.
    dev.samplerDirty = true;
    glGenFramebuffers(1, &dev.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, dev.fbo);
    // Depths of 24 and 32 bits both use a packed 24-bit depth and 8-bit stencil buffer. Only 16
    // bits goes without stencil, which is why the attachment point changes with it.
    GLenum depthAttach = GL_DEPTH_STENCIL_ATTACHMENT;
    GLenum depthFormat = GL_DEPTH24_STENCIL8;
    if (m_desc.depthBufferBits == 16) {
        depthAttach = GL_DEPTH_ATTACHMENT;
        depthFormat = GL_DEPTH_COMPONENT16;
    }
    if (depthOnly) {
        // For depth formats colorTex itself is the depth and stencil attachment, so depth can be
        // sampled. This branch comes first, so such a texture is single-sampled whatever the
        // descriptor says, and depthBufferBits plays no part.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, dev.colorTex, 0);
        GLenum none = GL_NONE;
        // There is no colour attachment, so colour output is turned off for this framebuffer.
        glDrawBuffers(1, &none);
    } else if (samples > 1) {
        // A renderbuffer takes the multisampled colour and cannot be sampled. The depth buffer
        // must have the same sample count, or the framebuffer would be incomplete.
        glGenRenderbuffers(1, &dev.colorRb);
        glBindRenderbuffer(GL_RENDERBUFFER, dev.colorRb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, f.internal, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, dev.colorRb);
        if (m_desc.depthBufferBits > 0) {
            glGenRenderbuffers(1, &dev.depthRb);
            glBindRenderbuffer(GL_RENDERBUFFER, dev.depthRb);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttach, GL_RENDERBUFFER, dev.depthRb);
        }
        glGenFramebuffers(1, &dev.resolveFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, dev.resolveFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dev.colorTex, 0);
        // The completeness check below looks at the bound framebuffer, so the one used for drawing
        // has to be bound again.
        glBindFramebuffer(GL_FRAMEBUFFER, dev.fbo);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dev.colorTex, 0);
        if (m_desc.depthBufferBits > 0) {
            glGenRenderbuffers(1, &dev.depthRb);
            glBindRenderbuffer(GL_RENDERBUFFER, dev.depthRb);
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttach, GL_RENDERBUFFER, dev.depthRb);
        }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prevFbo));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error(fmt::format("render texture '{}' {}x{} {} x{}: the device cannot render to it (status 0x{:04X})",
                               name(), w, h, RenderTextureFormatName(m_desc.colorFormat), samples, status));
        Release();
        return false;
    }
    dev.needsResolve = false;
    return true;
}

// Frees the storage and with it the image; the descriptor stays, so Create can build it again.
// Calling it twice does no harm.
void RenderTexture::Release()
{
    auto& dev = Dev(*this);
    // Both names are tested because Create also calls this after a failure, when the storage may
    // be only partly complete.
    if (!dev.fbo && !dev.colorTex) return;
    if (DeviceReady()) {
        if (dev.fbo) glDeleteFramebuffers(1, &dev.fbo);
        if (dev.resolveFbo) glDeleteFramebuffers(1, &dev.resolveFbo);
        if (dev.colorTex) glDeleteTextures(1, &dev.colorTex);
        if (dev.colorRb) glDeleteRenderbuffers(1, &dev.colorRb);
        if (dev.depthRb) glDeleteRenderbuffers(1, &dev.depthRb);
    }
    // The names are zeroed even when the device is not ready and nothing could be deleted, so the
    // texture counts as not created.
    dev.fbo = dev.resolveFbo = dev.colorTex = dev.colorRb = dev.depthRb = 0;
    dev.needsResolve = false;
    if (State().target == this && DeviceReady()) {
        // The active target lost its storage: drawing goes on into fresh storage on the next bind.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

bool RenderTexture::IsCreated() const { return Dev(*this).fbo != 0; }

namespace render {

// Makes the texture's framebuffer the current one, creating storage if needed. On false the
// previous framebuffer stays bound.
bool DeviceAccess::BindForDrawing(RenderTexture& rt)
{
    auto& dev = Dev(rt);
    dev.lastUse = PoolFrame();
    if (!rt.Create()) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, dev.fbo);
    // Any draw from now on may change the multisampled image, so the resolve is marked as due at
    // the bind and not at each draw.
    if (dev.colorRb) dev.needsResolve = true;
    return true;
}

}  // namespace render

// Copies the multisampled colour into colorTex, averaging the samples of each pixel. Does nothing
// for single-sampled textures or when no draw target was bound since the last copy. Depth is not
// copied.
void RenderTextureDevice::ResolveIfNeeded(const RenderTexture& owner)
{
    if (!needsResolve || !colorRb) return;
    // Read and draw bindings are saved separately because they can differ, and the caller's
    // drawing must go on where it was.
    GLint prevDraw = 0, prevRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
    // A blit obeys the scissor test, so an enabled clip would leave part of the image unresolved.
    glDisable(GL_SCISSOR_TEST);
    const int w = owner.width(), h = owner.height();
    // Source and destination have equal size, which a multisample resolve requires.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prevRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(prevDraw));
    // Still the active target: later draws land in the multisampled storage again.
    needsResolve = State().target == &owner;
}

// With multisampling the image to read is in resolveFbo; otherwise the drawing framebuffer already
// is single-sampled.
GLuint RenderTextureDevice::ResolvedFramebuffer(RenderTexture& owner)
{
    if (!owner.Create()) return 0;
    ResolveIfNeeded(owner);
    return colorRb ? resolveFbo : fbo;
}

// Returns the GL texture to sample, with the latest image and sampler settings, or 0 if storage
// cannot be made. Sampling a texture that was never drawn into creates its storage, with undefined
// contents.
GLuint RenderTextureDevice::ForSampling(Texture& owner)
{
    // Only RenderTexture constructs this device type, so the owner is one.
    auto& rt = static_cast<RenderTexture&>(owner);
    lastUse = PoolFrame();
    if (!rt.Create()) return 0;
    ResolveIfNeeded(rt);
    if (samplerDirty) {
        ApplySampler(rt, GL_TEXTURE_2D, colorTex, false);
        samplerDirty = false;
    }
    return colorTex;
}

RenderTexture* RenderTexture::active() { return State().target; }
void RenderTexture::SetActive(RenderTexture* rt) { BindTarget(rt); }

// Returns the image row by row from the bottom, as glReadPixels delivers it. Without storage, and
// for the depth formats, the result has full size but holds only transparent black. The call waits
// for the GPU to finish, so it is slow.
std::vector<Color> RenderTexture::ReadPixels()
{
    size_t n = size_t(m_desc.width) * size_t(m_desc.height);
    std::vector<Color> out(n, Color(0, 0, 0, 0));
    GLuint fbo = Dev(*this).ResolvedFramebuffer(*this);
    if (!fbo || m_desc.colorFormat == RenderTextureFormat::Depth || m_desc.colorFormat == RenderTextureFormat::Shadowmap)
        return out;
    GLint prevRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    if (IsHDR(m_desc.colorFormat)) {
        // Floats keep values outside 0 to 1, which reading as bytes would clamp.
        std::vector<float> f(n * 4);
        glReadPixels(0, 0, m_desc.width, m_desc.height, GL_RGBA, GL_FLOAT, f.data());
        GLFormat gf = RenderTextureGLFormat(m_desc.colorFormat, false);
        for (size_t i = 0; i < n; ++i) {
            out[i] = {f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]};
            // Formats without alpha (or channels) read as opaque, like the sampling rules.
            if (gf.format != GL_RGBA) out[i].a = 1;
        }
    } else {
        // Bytes are scaled to the range 0 to 1: 255 becomes 1.0 and 128 about 0.502.
        std::vector<uint8_t> b(n * 4);
        glReadPixels(0, 0, m_desc.width, m_desc.height, GL_RGBA, GL_UNSIGNED_BYTE, b.data());
        for (size_t i = 0; i < n; ++i)
            out[i] = {b[i * 4] / 255.0f, b[i * 4 + 1] / 255.0f, b[i * 4 + 2] / 255.0f, b[i * 4 + 3] / 255.0f};
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prevRead));
    return out;
}

// Reads the whole image for a single pixel, so for several pixels call ReadPixels once.
// Coordinates outside are moved to the nearest edge: in a 4x4 texture (9, -1) reads (3, 0).
Color RenderTexture::ReadPixel(int x, int y)
{
    auto px = ReadPixels();
    x = std::clamp(x, 0, m_desc.width - 1);
    y = std::clamp(y, 0, m_desc.height - 1);
    return px[size_t(y) * size_t(m_desc.width) + size_t(x)];
}

// The temporary pool.

struct RenderTexturePool {
    // One pooled texture. inUse lasts from Acquire to Release, and lastUsed is the frame of the
    // latest of these two calls.
    struct Entry {
        Ref<RenderTexture> rt;
        bool inUse;
        int lastUsed;
    };
    std::vector<Entry> entries;
    // A reference, so advancing or resetting PoolFrame() is seen by the pool and by the storage
    // stamps alike.
    int& frame = PoolFrame();
    static constexpr int kKeepFrames = 15;

    static RenderTexturePool& Get()
    {
        static auto* p = new RenderTexturePool();
        return *p;
    }

    // Returns a free texture with an equal descriptor, or makes a new one. A reused texture is not
    // cleared and still holds its earlier image, so the caller should clear it or overwrite it
    // fully.
    RenderTexture* Acquire(const RenderTextureDescriptor& want)
    {
        // Pooled textures hold normalised descriptors. Comparing the raw request, say with 20
        // depth bits, would never match the stored 24 and would add a texture each time.
        RenderTextureDescriptor d = Checked(want);
        for (auto& e : entries)
            if (!e.inUse && e.rt.alive() && e.rt->descriptor() == d) {
                e.inUse = true;
                e.lastUsed = frame;
                return e.rt.get();
            }
        auto rt = New<RenderTexture>(d);
        DeviceAccess::MakeTemporary(*rt);
        rt->SetName("TempBuffer " + std::to_string(entries.size()));
        entries.push_back({rt, true, frame});
        return rt.get();
    }

    // Gives a texture back without freeing its storage, so the next matching request can take it
    // over. Releasing twice or passing a foreign texture only logs a warning.
    void Release(RenderTexture* rt)
    {
        for (auto& e : entries)
            if (e.rt.get() == rt) {
                if (!e.inUse) Log::Warning("RenderTexture::ReleaseTemporary: '" + rt->name() + "' was already released");
                e.inUse = false;
                e.lastUsed = frame;
                return;
            }
        Log::Warning("RenderTexture::ReleaseTemporary: '" + rt->name() + "' is not a temporary render texture");
    }

    // Advances the clock and rebuilds the list without destroyed and long unused textures.
    // Textures in use are kept however old they are.
    void EndFrame()
    {
        ++frame;
        std::vector<Entry> keep;
        for (auto& e : entries) {
            // Must come first, since the line below reads the texture's device.
            if (!e.rt.alive()) continue;
            // The later of the two stamps counts, so a released texture that is still being
            // sampled survives. Last used in frame 10, it is kept in frame 25, where the
            // difference is 15, and destroyed in frame 26.
            if (!e.inUse && frame - std::max(e.lastUsed, Dev(*e.rt).lastUse) > kKeepFrames) {
                DestroyImmediate(e.rt);
                continue;
            }
            keep.push_back(e);
        }
        entries.swap(keep);
    }
};

namespace {
const EngineReset s_poolReset([] {
    // Entries and clock are reset together. Entries kept with stamps from before would lie in the
    // future of the restarted clock and stay idle far beyond the limit.
    RenderTexturePool::Get().entries.clear();
    PoolFrame() = 0;
});
}  // namespace

namespace render {
void PoolEndFrame() { RenderTexturePool::Get().EndFrame(); }
}  // namespace render

// Collects the arguments into a descriptor and goes through the pool. The texture stays reserved
// until ReleaseTemporary is called for it.
RenderTexture* RenderTexture::GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format,
                                           RenderTextureReadWrite readWrite, int antiAliasing,
                                           RenderTextureMemoryless memorylessMode, VRTextureUsage vrUsage,
                                           bool useDynamicScale)
{
    RenderTextureDescriptor d = MakeDesc(width, height, depthBuffer, format, readWrite);
    d.msaaSamples = antiAliasing;
    d.memoryless = memorylessMode;
    d.vrUsage = vrUsage;
    d.useDynamicScale = useDynamicScale;
    return GetTemporary(d);
}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depthBuffer, GraphicsFormat format,
                                           int antiAliasing, RenderTextureMemoryless memorylessMode,
                                           VRTextureUsage vrUsage, bool useDynamicScale)
{
    RenderTextureDescriptor d(width, height, format, depthBuffer);
    d.msaaSamples = antiAliasing;
    d.memoryless = memorylessMode;
    d.vrUsage = vrUsage;
    d.useDynamicScale = useDynamicScale;
    return GetTemporary(d);
}

RenderTexture* RenderTexture::GetTemporary(const RenderTextureDescriptor& desc)
{
    return RenderTexturePool::Get().Acquire(desc);
}

void RenderTexture::ReleaseTemporary(RenderTexture* rt)
{
    // Null and already destroyed textures are ignored without a warning; EndFrame drops the entry
    // of a destroyed one.
    if (!rt || rt->IsDestroyed()) return;
    RenderTexturePool::Get().Release(rt);
}

// Destroyed textures stay in the list until the next EndFrame, so only live ones are counted.
int RenderTexture::PoolSize()
{
    int n = 0;
    for (auto& e : RenderTexturePool::Get().entries)
        if (e.rt.alive()) ++n;
    return n;
}

int RenderTexture::PoolInUse()
{
    int n = 0;
    for (auto& e : RenderTexturePool::Get().entries)
        if (e.rt.alive() && e.inUse) ++n;
    return n;
}

}  // namespace korel
