#pragma once
#include <korel/render/Texture.h>

namespace korel {

// Everything that describes a render texture; two textures with equal descriptors are interchangeable in the
// temporary pool.
struct RenderTextureDescriptor {
    int width = 0;
    int height = 0;
    int msaaSamples = 1;
    int volumeDepth = 1;
    int mipCount = 1;
    RenderTextureFormat colorFormat = RenderTextureFormat::ARGB32;
    int depthBufferBits = 0;  // 0, 16, 24 or 32 (24 and 32 carry stencil)
    TextureDimension dimension = TextureDimension::Tex2D;
    bool sRGB = false;
    bool useMipMap = false;
    bool autoGenerateMips = true;
    bool enableRandomWrite = false;
    bool bindMS = false;
    bool useDynamicScale = false;
    RenderTextureMemoryless memoryless = RenderTextureMemoryless::None;
    VRTextureUsage vrUsage = VRTextureUsage::None;

    RenderTextureDescriptor() = default;
    RenderTextureDescriptor(int w, int h, RenderTextureFormat fmt = RenderTextureFormat::Default, int depthBits = 0);
    RenderTextureDescriptor(int w, int h, GraphicsFormat fmt, int depthBits = 0);
    GraphicsFormat graphicsFormat() const { return ToGraphicsFormat(colorFormat, sRGB); }
    void SetGraphicsFormat(GraphicsFormat f);
    bool operator==(const RenderTextureDescriptor&) const = default;
};

// A texture cameras and passes render into. Its device storage is made on first use (Create) and can be
// released at any time (Release); the next use makes it again. Multisampled textures render into multisampled
// storage and are resolved when they are sampled or read back.
class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height, int depth, RenderTextureFormat format = RenderTextureFormat::Default,
                  RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default);
    RenderTexture(int width, int height, int depth, GraphicsFormat format);
    explicit RenderTexture(const RenderTextureDescriptor& desc);
    ~RenderTexture() override;
    std::string TypeName() const override { return "RenderTexture"; }

    int width() const override { return m_desc.width; }
    int height() const override { return m_desc.height; }
    TextureDimension dimension() const override { return m_desc.dimension; }
    // Size, depth, format and anti-aliasing may change at any time; a change releases the storage.
    void SetWidth(int w);
    void SetHeight(int h);
    int depth() const { return m_desc.depthBufferBits; }
    void SetDepth(int bits);
    RenderTextureFormat format() const { return m_desc.colorFormat; }
    void SetFormat(RenderTextureFormat f);
    GraphicsFormat graphicsFormat() const { return m_desc.graphicsFormat(); }
    int antiAliasing() const { return m_desc.msaaSamples; }
    void SetAntiAliasing(int samples);  // 1, 2, 4 or 8; more than the device has is clamped
    bool sRGB() const { return m_desc.sRGB; }
    int volumeDepth() const { return m_desc.volumeDepth; }
    const RenderTextureDescriptor& descriptor() const { return m_desc; }
    // What a texture asked for with `desc` is made with: sizes of at least 1 (a smaller size is raised, with a
    // warning), a depth of 0, 16, 24 or 32 bits, a sample count of 1, 2, 4 or 8, and what the device renders to
    // (an OpenGL ES 2 device: 8-bit colour for the HDR formats, no multisampling).
    static RenderTextureDescriptor MadeFrom(RenderTextureDescriptor desc);
    bool isTemporary() const { return m_temporary; }

    bool Create();         // makes the storage now; false when the device is unavailable
    void Release();        // frees the storage; the object stays usable
    bool IsCreated() const;
    void DiscardContents() {}

    // The render target of drawing calls: none is the screen.
    static RenderTexture* active();
    static void SetActive(RenderTexture* rt);

    // Reads the whole texture back (resolved), rows bottom to top. HDR formats keep values above 1.
    std::vector<Color> ReadPixels();
    Color ReadPixel(int x, int y);

    // The pool of temporary textures. A texture released back is handed out again to a request with the same
    // description; a released texture that nobody draws into or samples for a few frames is destroyed.
    static RenderTexture* GetTemporary(int width, int height, int depthBuffer = 0,
                                       RenderTextureFormat format = RenderTextureFormat::Default,
                                       RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default,
                                       int antiAliasing = 1,
                                       RenderTextureMemoryless memorylessMode = RenderTextureMemoryless::None,
                                       VRTextureUsage vrUsage = VRTextureUsage::None, bool useDynamicScale = false);
    static RenderTexture* GetTemporary(int width, int height, int depthBuffer, GraphicsFormat format,
                                       int antiAliasing = 1,
                                       RenderTextureMemoryless memorylessMode = RenderTextureMemoryless::None,
                                       VRTextureUsage vrUsage = VRTextureUsage::None, bool useDynamicScale = false);
    static RenderTexture* GetTemporary(const RenderTextureDescriptor& desc);
    static void ReleaseTemporary(RenderTexture* rt);
    // Counts for tests and benchmarks: textures held by the pool, and those of them handed out.
    static int PoolSize();
    static int PoolInUse();

private:
    friend struct render::DeviceAccess;
    void ChangeDesc(const RenderTextureDescriptor& d);
    RenderTextureDescriptor m_desc;
    bool m_temporary = false;
};

}  // namespace korel
