#pragma once
#include <cstdint>

// Enumerations shared by the render services.
namespace korel {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 };

// Pixel formats of 2D and 3D textures (CPU-side pixels are kept as colours and converted on Apply).
enum class TextureFormat {
    Alpha8 = 1,      // one channel, sampled as (1, 1, 1, a)
    ARGB4444 = 2,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,      // 8 bits per channel with alpha; stored like RGBA32
    RGB565 = 7,
    R16 = 9,
    RGBA4444 = 13,
    BGRA32 = 14,
    RHalf = 15,
    RGHalf = 16,
    RGBAHalf = 17,
    RFloat = 18,
    RGFloat = 19,
    RGBAFloat = 20,
    R8 = 63,
};

// Colour formats of render textures.
enum class RenderTextureFormat {
    ARGB32 = 0,      // 8-bit RGBA
    Depth = 1,       // depth only
    ARGBHalf = 2,    // 16-bit float RGBA
    Shadowmap = 3,
    RGB565 = 4,
    ARGB4444 = 5,
    ARGB1555 = 6,
    Default = 7,     // the device's default colour format: ARGB32
    ARGB2101010 = 8,
    DefaultHDR = 9,  // the device's default HDR format: ARGBHalf
    ARGB64 = 10,
    ARGBFloat = 11,
    RGFloat = 12,
    RGHalf = 13,
    RFloat = 14,
    RHalf = 15,
    R8 = 16,
    ARGBInt = 17,
    RGInt = 18,
    RInt = 19,
    BGRA32 = 20,
    RGB111110Float = 22,
    RG32 = 23,
    RGBAUShort = 24,
    RG16 = 25,
    R16 = 28,
};
const char* RenderTextureFormatName(RenderTextureFormat f);

// Explicit graphics formats (the subset the device knows); each maps to a render-texture format.
enum class GraphicsFormat {
    None = 0,
    R8_UNorm = 5,
    R8G8_UNorm = 13,
    R8G8B8A8_SRGB = 29,
    R8G8B8A8_UNorm = 31,
    R16_UNorm = 33,
    R16_SFloat = 45,
    R16G16_SFloat = 46,
    R16G16B16A16_SFloat = 48,
    R32_SFloat = 49,
    R32G32_SFloat = 50,
    R32G32B32A32_SFloat = 52,
    B8G8R8A8_UNorm = 59,
    R4G4B4A4_UNormPack16 = 66,
    R5G6B5_UNormPack16 = 68,
    A1R5G5B5_UNormPack16 = 72,
    A2B10G10R10_UNormPack32 = 74,
    B10G11R11_UFloatPack32 = 76,
    D24_UNorm_S8_UInt = 92,
};
GraphicsFormat ToGraphicsFormat(RenderTextureFormat f, bool sRGB = false);
RenderTextureFormat ToRenderTextureFormat(GraphicsFormat f);

// Colour space of a render texture's data.
enum class RenderTextureReadWrite { Default = 0, Linear = 1, sRGB = 2 };
enum class TextureDimension { Unknown = -1, None = 0, Any = 1, Tex2D = 2, Tex3D = 3, Cube = 4, Tex2DArray = 5, CubeArray = 6 };
enum class RenderTextureMemoryless { None = 0, Color = 1, Depth = 2, MSAA = 4 };
enum class VRTextureUsage { None = 0, OneEye = 1, TwoEyes = 2 };

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
enum class RenderingPath { UsePlayerSettings = -1, VertexLit = 0, Forward = 1, DeferredLighting = 2, DeferredShading = 3 };

// Points in a camera's rendering where attached command buffers run.
enum class CameraEvent {
    BeforeForwardOpaque = 0,
    AfterForwardOpaque = 1,
    BeforeForwardAlpha = 2,
    AfterForwardAlpha = 3,
    BeforeImageEffects = 4,
    AfterImageEffects = 5,
    AfterEverything = 6,
};

enum class GraphicsDeviceType { Null = 4, OpenGLES2 = 8, OpenGLES3 = 11 };

// Targets a command buffer can name without a texture.
// Display: the screen itself, even while a camera renders into an intermediate texture (drawn into, not sampled).
enum class BuiltinRenderTextureType { None = 0, CurrentActive = 1, CameraTarget = 2, Display = 3 };

}  // namespace korel
