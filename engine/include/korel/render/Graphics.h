#pragma once
#include <korel/core/Math.h>
#include <korel/render/RenderTypes.h>

#include <string>
#include <vector>

namespace korel {

class CommandBuffer;
class Material;
class Mesh;
class RenderTexture;
class Texture;

// Orders of the render stage's hooks (Engine::AddHook(Stage::Render, fn, order)).
struct RenderOrder {
    static constexpr int Cameras = 0;      // the cameras, in depth order
    static constexpr int Overlay = 1000;   // the screen-space overlay (user interface), after every camera
};

// Drawing calls outside a camera. All are no-ops when the device is unavailable.
class Graphics {
public:
    // Makes `rt` the active render target (none: the screen), with a full viewport.
    static void SetRenderTarget(RenderTexture* rt);
    // Copies or processes `source` into `dest` (none: the screen) with a full-screen quad; `source` is bound as
    // "_MainTex". Without a material, a plain copy. pass -1: every pass in order. `dest` becomes active.
    static void Blit(Texture* source, RenderTexture* dest, Material* mat = nullptr, int pass = -1);
    // The same into the active target.
    static void Blit(Texture* source, Material* mat, int pass = -1);
    // A full-screen pass of `mat` into the active target, with no source texture.
    static void DrawFullScreen(Material* mat, int pass = -1);
    // Draws a sub-mesh now into the active target with the current view and projection (identity outside a camera).
    static void DrawMeshNow(Mesh* mesh, const Matrix4x4& matrix, Material* mat, int subMesh = 0, int pass = -1);
    static void ExecuteCommandBuffer(const CommandBuffer& buffer);
};

// A native render callback (a plugin's render event): called with the event id given with it.
using RenderEventFunc = void (*)(int eventId);

// Immediate state of the active target.
class GL {
public:
    // Calls a native plugin's render event now, on the render device with its GL context current. The device's
    // bindings (target, viewport, program, textures, pixel-store alignment) are restored after the call, so the
    // plugin may bind what it needs. Does nothing without a device.
    static void IssuePluginEvent(RenderEventFunc callback, int eventId);
    // Clears the active target's colour and/or depth (and stencil with depth).
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth = 1.0f);
    static void Viewport(Rect pixelRect);
    // The view and projection used by DrawMeshNow outside a camera.
    static void SetViewProjection(const Matrix4x4& view, const Matrix4x4& proj);
    static void Flush();
    // Waits until the device has done every queued command (benchmarks, read-backs).
    static void Finish();
    // The oldest device error not yet taken (an OpenGL error code), 0 when there is none; for tests.
    static unsigned TakeError();
};

// What the device can do. Answers follow the emulation settings.
class SystemInfo {
public:
    static GraphicsDeviceType graphicsDeviceType();
    static std::string graphicsDeviceVersion();  // "OpenGL ES 3.0 ..." or "OpenGL ES 2.0 ..."
    static std::string graphicsDeviceName();
    static bool supports3DTextures();
    static bool SupportsRenderTextureFormat(RenderTextureFormat format);
    static bool IsFormatSupported(GraphicsFormat format);
    static bool SupportsTextureFormat(TextureFormat format);
    static std::vector<RenderTextureFormat> supportedRenderTextureFormats();
    // The default HDR render-texture format: ARGBHalf.
    static RenderTextureFormat defaultHDRFormat();
    static int maxTextureSize();
    static int maxRenderTextureSamples();  // 1 when multisampling is not available
    static bool graphicsDeviceAvailable();  // the device started (starts it)
};

// Device settings the player sets from its options. Emulation changes the answers of SystemInfo and what render
// textures are made with (RenderTexture::MadeFrom); the device itself stays OpenGL ES 3.
struct GraphicsSettings {
    static void SetEmulateGLES2(bool on);
    static bool emulateGLES2();
    static void SetNo3DTextures(bool on);
    static bool no3DTextures();
};

// The screen: an offscreen target of Screen::width() x Screen::height(), cleared to opaque black at the start
// of every frame's rendering.
class ScreenTarget {
public:
    // Writes the screen as it is now (after the frame) to a PNG file; false (logged) on failure.
    static bool WriteScreenshot(const std::string& path);
    // Reads the screen back, rows bottom to top.
    static std::vector<Color> ReadPixels();
    static Color ReadPixel(int x, int y);
};

}  // namespace korel
