// The render device: an OpenGL ES 3 context through EGL on Mesa's surfaceless platform, started on first use.
#include "render/Internal.h"

#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/render/Camera.h>
#include <korel/render/Graphics.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <fmt/format.h>

namespace korel::render {

namespace {

// One instance serves the whole process. A GL name of 0 means the object has not been created yet,
// and tried tells a failed start from one not yet attempted.
struct Device {
    bool tried = false;
    bool ready = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    int maxSamples = 1;
    // The context has no window surface, so this framebuffer with its two renderbuffers stands in
    // for the screen.
    GLuint screenFbo = 0, screenColor = 0, screenDepth = 0;
    int screenW = 0, screenH = 0;
    GLuint empty2D = 0, empty3D = 0;
    DrawState state;
};

Device& D()
{
    static auto* d = new Device();  // never destroyed: the driver may outlive static destruction
    return *d;
}

// eglGetError also resets the stored error, so this must run directly after the failing call,
// before any other EGL call.
std::string EglError(const char* what) { return fmt::format("{} failed (EGL error 0x{:04X})", what, eglGetError()); }

// Each step needs the one before: display, initialization, API binding, context, then making it
// current, after which GL calls are possible. On failure, why holds the text that DeviceReady
// logs.
bool Start(std::string& why)
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        why = "eglGetPlatformDisplayEXT is not available";
        return false;
    }
    Device& d = D();
    EGLint major = 0, minor = 0;
    d.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d.display == EGL_NO_DISPLAY) {
        // Kept as the reason if the fallback display fails too; a later failing step overwrites
        // it.
        why = EglError("eglGetPlatformDisplayEXT(surfaceless)");
        // Drivers without Mesa's surfaceless platform may still give a context without surfaces.
        d.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (d.display == EGL_NO_DISPLAY) return false;
    }
    if (!eglInitialize(d.display, &major, &minor)) {
        why = EglError("eglInitialize");
        d.display = EGL_NO_DISPLAY;
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        why = EglError("eglBindAPI");
        return false;
    }
    const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    d.context = eglCreateContext(d.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
    if (d.context == EGL_NO_CONTEXT) {
        why = EglError("eglCreateContext(OpenGL ES 3.0)");
        return false;
    }
    // Made current without surfaces, so drawing has to go to framebuffer objects.
    if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context)) {
        why = EglError("eglMakeCurrent");
        return false;
    }
    GLint samples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    d.maxSamples = samples < 1 ? 1 : samples;
    // Rows are tightly packed. With GL's default alignment of 4, a row of three RGB8 pixels, 9
    // bytes, would be read as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
}

GLuint MakeEmpty(GLenum target)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(target, t);
    const uint8_t px[4] = {0, 0, 0, 0};
    if (target == GL_TEXTURE_3D)
        glTexImage3D(target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    else
        glTexImage2D(target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // The default minification filter needs mipmaps, and without them this single-level texture
    // would be incomplete.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(target, 0);
    return t;
}

// The render stage: screen cleared, cameras in depth order, then the overlay.
struct StageHooks {
    StageHooks()
    {
        Engine::AddServiceHook(Engine::Stage::Render, [] { RenderCameras(); }, RenderOrder::Cameras);
        Engine::AddServiceHook(Engine::Stage::Render, [] { RunOverlay(); }, RenderOrder::Overlay);
        Engine::AddServiceHook(Engine::Stage::EndFrame, [] { PoolEndFrame(); }, 1000);
    }
};
// Constructing this static object registers the hooks; the device itself still starts only on
// first use.
StageHooks s_stageHooks;

}  // namespace

bool DeviceReady()
{
    Device& d = D();
    if (d.tried) return d.ready;
    // Set before starting, so a failure is logged once and later calls return false without
    // another attempt.
    d.tried = true;
    std::string why;
    d.ready = Start(why);
    if (d.ready)
        Log::Info(fmt::format("render device: {} ({})", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                              reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
    else
        Log::Error("render device unavailable: " + why + "; rendering calls do nothing");
    return d.ready;
}

// Asks without starting anything, unlike DeviceReady; RenderCameras relies on this to leave an
// idle program without a device.
bool DeviceStarted() { return D().tried && D().ready; }
int MaxSamples() { return DeviceReady() ? D().maxSamples : 1; }

GLuint ScreenFramebuffer()
{
    if (!DeviceReady()) return 0;
    Device& d = D();
    int w = std::max(1, Screen::width()), h = std::max(1, Screen::height());
    // Storage is rebuilt only when the screen size changes. Sizes are raised to at least 1, so a 0
    // x 0 screen gets a 1 x 1 image.
    if (d.screenFbo && d.screenW == w && d.screenH == h) return d.screenFbo;
    if (!d.screenFbo) {
        glGenFramebuffers(1, &d.screenFbo);
        glGenRenderbuffers(1, &d.screenColor);
        glGenRenderbuffers(1, &d.screenDepth);
    }
    d.screenW = w;
    d.screenH = h;
    glBindRenderbuffer(GL_RENDERBUFFER, d.screenColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, d.screenDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, d.screenFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.screenColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d.screenDepth);
    // New storage has undefined contents, so it starts as opaque black.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The state's size describes the bound target, so it follows the screen only while the screen
    // is that target.
    if (d.state.target == nullptr) {
        d.state.width = w;
        d.state.height = h;
    }
    return d.screenFbo;
}

int ScreenWidth() { return std::max(1, Screen::width()); }
int ScreenHeight() { return std::max(1, Screen::height()); }

DrawState& State() { return D().state; }

bool BindTarget(RenderTexture* rt)
{
    DrawState& s = D().state;
    // Recorded even without a device, so code that asks for the current target still gets a
    // consistent answer.
    s.target = rt;
    if (!DeviceReady()) return false;
    if (rt) {
        if (!DeviceAccess::BindForDrawing(*rt)) return false;
        s.width = rt->width();
        s.height = rt->height();
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, ScreenFramebuffer());
        s.width = ScreenWidth();
        s.height = ScreenHeight();
    }
    glViewport(0, 0, s.width, s.height);
    glDisable(GL_SCISSOR_TEST);
    return true;
}

// The saved state holds a bare pointer; the ref beside it tells on exit whether that target still
// exists.
StateScope::StateScope() : saved(D().state), savedTarget(saved.target) {}
StateScope::~StateScope()
{
    // A target destroyed inside the scope is replaced by the screen.
    if (saved.target && !savedTarget.alive()) saved.target = nullptr;
    D().state = saved;
    // Reads the flag instead of calling DeviceReady, so leaving a scope never starts the device.
    // The rebind also sets the viewport to the whole target again.
    if (D().ready) {
        RenderTexture* t = saved.target;
        BindTarget(t);
    }
}

GLuint EmptyTexture2D()
{
    if (!DeviceReady()) return 0;
    if (!D().empty2D) D().empty2D = MakeEmpty(GL_TEXTURE_2D);
    return D().empty2D;
}

GLuint EmptyTexture3D()
{
    if (!DeviceReady()) return 0;
    if (!D().empty3D) D().empty3D = MakeEmpty(GL_TEXTURE_3D);
    return D().empty3D;
}

void Clear(bool depth, bool color, Color c, float d)
{
    if (!DeviceReady()) return;
    GLbitfield bits = 0;
    if (color) {
        // glClear obeys the write masks, so a mask left off by an earlier draw would keep old
        // contents. It obeys the scissor box too, but not the viewport, which is why BeginDrawing
        // sets a scissor for partial views.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(c.r, c.g, c.b, c.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        glDepthMask(GL_TRUE);
        glClearDepthf(d);
        // Stencil is cleared together with depth, and its write mask must be open for the same
        // reason.
        glStencilMask(0xFF);
        glClearStencil(0);
        bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    if (bits) glClear(bits);
}

}  // namespace korel::render
