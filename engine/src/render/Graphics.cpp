/*
 * Implements the public drawing, GL and capability calls on top of the render internals. Draws go
 * to the active target and use the matrices in State(); SetRenderTarget and the Blit with a
 * destination change that target and leave it changed. Several calls first ask DeviceReady(),
 * which starts the device, and without one do nothing or answer as a null device. The capability
 * queries combine this with two switches that make the device look more limited than it is. The
 * screen readers fetch pixels from the screen's framebuffer and then restore the previous read
 * framebuffer.
 */
#include "render/Internal.h"

#include <korel/Engine.h>
#include <korel/assets/Image.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/render/CommandBuffer.h>
#include <korel/render/Graphics.h>
#include <korel/render/Mesh.h>


#include <algorithm>

namespace korel {

using namespace render;

// Graphics

void Graphics::SetRenderTarget(RenderTexture* rt) { BindTarget(rt); }

// `dest` stays the active target afterwards, and none means the screen. Without a material this is
// a plain copy of `source`.
void Graphics::Blit(Texture* source, RenderTexture* dest, Material* mat, int pass)
{
    BindTarget(dest);
    render::DrawFullScreen(mat, pass, source);
}

// Draws into whatever target is active, without binding one.
void Graphics::Blit(Texture* source, Material* mat, int pass) { render::DrawFullScreen(mat, pass, source); }

void Graphics::DrawFullScreen(Material* mat, int pass)
{
    // Refused here because render::DrawFullScreen would take a null material as a request for a
    // plain copy.
    if (!mat) {
        Log::Error("Graphics::DrawFullScreen: no material");
        return;
    }
    render::DrawFullScreen(mat, pass, nullptr);
}

// Uses the view and projection last stored in State(), for example by GL::SetViewProjection. A
// null mesh or material is ignored without a log line.
void Graphics::DrawMeshNow(Mesh* mesh, const Matrix4x4& matrix, Material* mat, int subMesh, int pass)
{
    if (!mesh || !mat) return;
    render::DrawMesh(*mesh, subMesh, *mat, pass, matrix);
}

void Graphics::ExecuteCommandBuffer(const CommandBuffer& buffer)
{
    // The target active at this moment is what the buffer's commands get as the camera target.
    DeviceAccess::Execute(buffer, State().target);
}

// GL

void GL::Clear(bool clearDepth, bool clearColor, Color bg, float depth)
{
    // As in the draws, a target without storage is bound again first, so that the clear has
    // something to act on.
    if (State().target && !State().target->IsCreated()) BindTarget(State().target);
    render::Clear(clearDepth, clearColor, bg, depth);
}

void GL::Viewport(Rect r)
{
    if (!DeviceReady()) return;
    // Fractions are cut off and negative sizes become 0, since glViewport rejects them: a width of
    // 99.9 gives 99 and -5 gives 0. State().width and height keep the target's size, so the screen
    // uniform does not follow this viewport.
    glViewport(GLint(r.x), GLint(r.y), GLsizei(std::max(0.0f, r.width)), GLsizei(std::max(0.0f, r.height)));
}

// Makes no GL call: the matrices reach a program the next time a draw sets its uniforms.
void GL::SetViewProjection(const Matrix4x4& view, const Matrix4x4& proj)
{
    State().view = view;
    State().proj = proj;
}

void GL::Flush()
{
    if (DeviceReady()) glFlush();
}

void GL::Finish()
{
    if (DeviceReady()) glFinish();
}

// Lets foreign code use the GL context and then puts back the bindings, pixel alignments and
// viewport read here. Blend, depth, cull and colour mask state is not saved; ApplyPassState sets
// it again for each pass.
void GL::IssuePluginEvent(RenderEventFunc callback, int eventId)
{
    if (!callback || !DeviceReady()) return;
    GLint fbo = 0, readFbo = 0, program = 0, activeUnit = 0, texture2D = 0, unpack = 1, pack = 1, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    // The 2D texture binding is reported for the active unit, so the caller's unit is read first
    // and unit 0 selected before the query.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_VIEWPORT, viewport);
    callback(eventId);
    // The callback may have left another unit active, so unit 0 is selected to restore its
    // texture, and only then the caller's unit.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture2D));
    glActiveTexture(GLenum(activeUnit));
    glUseProgram(GLuint(program));
    // Restored separately, because the draw and read framebuffers can differ.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(fbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Asks DeviceStarted so that a mere error check does not start the device. glGetError also clears
// the error it returns; 0 means no error.
unsigned GL::TakeError() { return DeviceStarted() ? unsigned(glGetError()) : 0u; }

// Settings and capabilities

namespace {
// Makes the queries below answer for an OpenGL ES 2 device, while the real context stays as it was
// created.
bool s_gles2 = false;
bool s_no3D = false;
// Puts the switches back to their defaults on an engine reset; a switch added above needs a line
// here too.
const EngineReset s_reset([] {
    s_gles2 = false;
    s_no3D = false;
});
}  // namespace

void GraphicsSettings::SetEmulateGLES2(bool on) { s_gles2 = on; }
bool GraphicsSettings::emulateGLES2() { return s_gles2; }
void GraphicsSettings::SetNo3DTextures(bool on) { s_no3D = on; }
bool GraphicsSettings::no3DTextures() { return s_no3D; }

bool SystemInfo::graphicsDeviceAvailable() { return DeviceReady(); }

GraphicsDeviceType SystemInfo::graphicsDeviceType()
{
    if (!DeviceReady()) return GraphicsDeviceType::Null;
    return s_gles2 ? GraphicsDeviceType::OpenGLES2 : GraphicsDeviceType::OpenGLES3;
}

std::string SystemInfo::graphicsDeviceVersion()
{
    if (!DeviceReady()) return "Null";
    std::string real = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The driver's string X becomes "OpenGL ES 3.0 (X)", or "OpenGL ES 2.0 (emulated on X)" under
    // emulation.
    return (s_gles2 ? "OpenGL ES 2.0 (emulated on " : "OpenGL ES 3.0 (") + real + ")";
}

std::string SystemInfo::graphicsDeviceName()
{
    if (!DeviceReady()) return "Null Device";
    return reinterpret_cast<const char*>(glGetString(GL_RENDERER));
}

bool SystemInfo::supports3DTextures() { return DeviceReady() && !s_gles2 && !s_no3D; }

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat f)
{
    if (!DeviceReady()) return false;
    switch (f) {
    case RenderTextureFormat::ARGB32:
    case RenderTextureFormat::Default:
    case RenderTextureFormat::Depth:
    case RenderTextureFormat::RGB565:
    case RenderTextureFormat::ARGB4444:
    case RenderTextureFormat::ARGB1555: return true;
    // What an OpenGL ES 3 device with float colour buffers renders to; an OpenGL ES 2 device renders to none.
    case RenderTextureFormat::ARGBHalf:
    case RenderTextureFormat::DefaultHDR:
    case RenderTextureFormat::ARGBFloat:
    case RenderTextureFormat::RGFloat:
    case RenderTextureFormat::RGHalf:
    case RenderTextureFormat::RFloat:
    case RenderTextureFormat::RHalf:
    case RenderTextureFormat::R8:
    case RenderTextureFormat::RG16:
    case RenderTextureFormat::BGRA32:
    case RenderTextureFormat::ARGB2101010:
    case RenderTextureFormat::RGB111110Float:
    case RenderTextureFormat::Shadowmap: return !s_gles2;
    // A format not listed above counts as unsupported until it is added to one of the groups.
    default: return false;
    }
}

std::vector<RenderTextureFormat> SystemInfo::supportedRenderTextureFormats()
{
    std::vector<RenderTextureFormat> out;
    // Walks the raw enum values and drops those without a name. A format numbered above 28 would
    // be left out until this bound is raised.
    for (int i = 0; i <= 28; ++i) {
        auto f = RenderTextureFormat(i);
        if (RenderTextureFormatName(f) != std::string("Unknown") && SupportsRenderTextureFormat(f)) out.push_back(f);
    }
    return out;
}

bool SystemInfo::IsFormatSupported(GraphicsFormat f)
{
    if (f == GraphicsFormat::None) return false;
    // Answered before the mapping to a render texture format below, so for this format that
    // mapping plays no part.
    if (f == GraphicsFormat::R8G8B8A8_SRGB) return DeviceReady() && !s_gles2;
    return SupportsRenderTextureFormat(ToRenderTextureFormat(f));
}

bool SystemInfo::SupportsTextureFormat(TextureFormat f)
{
    if (!DeviceReady()) return false;
    switch (f) {
    case TextureFormat::Alpha8:
    case TextureFormat::RGB24:
    case TextureFormat::RGBA32:
    case TextureFormat::ARGB32:
    case TextureFormat::RGB565:
    case TextureFormat::ARGB4444:
    case TextureFormat::RGBA4444:
    case TextureFormat::BGRA32: return true;
    // Outside emulation every other format is reported as supported.
    default: return !s_gles2;
    }
}

// An OpenGL ES 2 device has no float render targets: its HDR rendering falls back to 8-bit colour.
RenderTextureFormat SystemInfo::defaultHDRFormat()
{
    // Does not ask for the device, so the answer is the same with or without one.
    return s_gles2 ? RenderTextureFormat::ARGB32 : RenderTextureFormat::ARGBHalf;
}

int SystemInfo::maxTextureSize()
{
    if (!DeviceReady()) return 0;
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    return v;
}

// One sample means no multisampling.
int SystemInfo::maxRenderTextureSamples() { return s_gles2 ? 1 : MaxSamples(); }

// The screen

std::vector<Color> ScreenTarget::ReadPixels()
{
    int w = ScreenWidth(), h = ScreenHeight();
    // Pixel (x, y) is at y * w + x, with row 0 at the bottom as GL delivers it. Without a
    // framebuffer the vector still has its full size, holding default colours.
    std::vector<Color> out(size_t(w) * size_t(h));
    GLuint fbo = ScreenFramebuffer();
    if (!fbo) return out;
    // Four bytes per pixel make each row a multiple of 4, so GL's default pack alignment adds no
    // padding.
    std::vector<uint8_t> b(out.size() * 4);
    GLint prev = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, b.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {b[i * 4] / 255.0f, b[i * 4 + 1] / 255.0f, b[i * 4 + 2] / 255.0f, b[i * 4 + 3] / 255.0f};
    return out;
}

Color ScreenTarget::ReadPixel(int x, int y)
{
    // Reads back the whole screen for one pixel; code that needs many should call ReadPixels once.
    auto px = ReadPixels();
    int w = ScreenWidth(), h = ScreenHeight();
    // Coordinates outside the screen take the nearest edge: at a width of 800, -3 reads column 0
    // and 800 reads column 799.
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return px[size_t(y) * size_t(w) + size_t(x)];
}

bool ScreenTarget::WriteScreenshot(const std::string& path)
{
    if (!DeviceReady()) {
        Log::Error("screenshot '" + path + "' not written: the render device is unavailable");
        return false;
    }
    int w = ScreenWidth(), h = ScreenHeight();
    GLuint fbo = ScreenFramebuffer();
    std::vector<uint8_t> b(size_t(w) * size_t(h) * 4);
    GLint prev = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, b.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev));
    // Our rows go bottom to top, PNG rows top to bottom; the screen's alpha is not part of the picture.
    PixelImage image{w, h, std::vector<uint8_t>(b.size())};
    const size_t row = size_t(w) * 4;
    // With 600 rows, image row 0 is copied from row 599 and image row 599 from row 0.
    for (size_t y = 0; y < size_t(h); ++y)
        std::copy_n(&b[(size_t(h) - 1 - y) * row], row, &image.rgba[y * row]);
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    if (!WritePng(path, image)) {
        Log::Error("screenshot '" + path + "' could not be written");
        return false;
    }
    Log::Info("screenshot '" + path + "' written (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    return true;
}

}  // namespace korel
