#pragma once
// Render device internals shared by the render service's sources.
#include <korel/core/Math.h>
#include <korel/render/Material.h>
#include <korel/render/RenderTexture.h>
#include <korel/render/Shader.h>

#include "render/ShaderParser.h"

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korel {
class Camera;
class Mesh;
class Renderer;
}

namespace korel::render {

// Starts the device on first call (EGL surfaceless, OpenGL ES 3); false, after one log line, when it cannot.
bool DeviceReady();
bool DeviceStarted();  // tried and ready (does not start it)
int MaxSamples();

// The screen: an offscreen framebuffer following Screen's size.
GLuint ScreenFramebuffer();
int ScreenWidth();
int ScreenHeight();

// The active target and the camera-independent draw state.
struct DrawState {
    RenderTexture* target = nullptr;  // none: the screen
    Matrix4x4 view, proj;
    Vector3 cameraPos;
    int width = 0, height = 0;        // of the active target
};
DrawState& State();
// Binds `rt` (none: the screen) with a full viewport; false when the device is unavailable.
bool BindTarget(RenderTexture* rt);
// The draw state saved and restored around a nested render (camera inside a camera).
struct StateScope {
    DrawState saved;
    Ref<RenderTexture> savedTarget;  // the saved target may be destroyed meanwhile
    StateScope();
    ~StateScope();
};

struct UniformInfo {
    GLint location;
    GLenum type;
    GLint size;
    int propertyId;        // the property the uniform reads
    int texelSizeOf = -1;  // for X_TexelSize: the property id of X
};
struct Program {
    GLuint id = 0;
    bool failed = false;
    std::vector<UniformInfo> uniforms;
    GLint uObjectToWorld = -1, uWorldToObject = -1, uV = -1, uP = -1, uVP = -1, uMVP = -1, uScreen = -1, uTime = -1,
          uCamPos = -1;
};

// A parsed shader with its programs.
struct ShaderData {
    ShaderSource source;
    std::vector<std::map<uint64_t, Program>> programs;  // per pass, by bit mask over the shader's keywords
};

// The keyword mask for a draw: the shader's keywords that the material or the global state has on.
uint64_t KeywordMask(const ShaderSource& s, const Material* mat);
uint64_t KeywordMask(const ShaderSource& s, const std::vector<std::string>& keywords);
// The program of a pass variant, compiled on first use; none on errors (logged once).
Program* GetProgram(ShaderData& s, int pass, uint64_t mask);

// Global property values (textures, vectors, matrices) by id.
const Material::Value* GlobalValue(int id);

// Sets the GL state of a pass; full-screen passes draw both faces.
void ApplyPassState(const PassState& st, bool forceNoCull);
// Draws `mesh`'s sub-mesh with a material pass (all passes for -1) at `model` into the active target.
void DrawMesh(Mesh& mesh, int subMesh, Material& mat, int pass, const Matrix4x4& model);
// A full-screen quad with `mat` (none: a plain copy of `source`), `source` bound as "_MainTex" when set.
void DrawFullScreen(Material* mat, int pass, Texture* source);
// Clears the active target.
void Clear(bool depth, bool color, Color c, float d);

// A 1x1 texture of (0, 0, 0, 0) for samplers nothing sets.
GLuint EmptyTexture2D();
GLuint EmptyTexture3D();

// Storage formats.
struct GLFormat {
    GLenum internal, format, type;
};
GLFormat RenderTextureGLFormat(RenderTextureFormat f, bool sRGB);
bool IsHDR(RenderTextureFormat f);

// Every renderer, in creation order.
std::vector<Renderer*>& AllRenderers();

// Screen-space overlay, run by the render stage after the cameras.
void RunOverlay();
bool OverlayHasDrawers();
// The temporary pool's frame tick (frees textures unused for a while).
void PoolEndFrame();

}  // namespace korel::render
