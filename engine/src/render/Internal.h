#pragma once
// Render device internals shared by the render service's sources.
#include <korel/core/Math.h>
#include <korel/render/CommandBuffer.h>
#include <korel/render/Material.h>
#include <korel/render/Mesh.h>
#include <korel/render/RenderTexture.h>
#include <korel/render/Shader.h>
#include <korel/render/Texture.h>

#include "render/ShaderParser.h"

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// A property value of a material or of the global store.
struct PropertyValue {
    enum class Kind { Float, Vector, Matrix, Texture } kind = Kind::Float;
    Vector4 v;    // a float is kept in every component
    Matrix4x4 m;
    Ref<korel::Texture> tex;

    static PropertyValue OfFloat(float f);
    static PropertyValue OfVector(Vector4 v);
    static PropertyValue OfMatrix(const Matrix4x4& m);
    static PropertyValue OfTexture(korel::Texture* t);
    // What the getters answer for a value (none: not set): a float or vector read as a vector, else zero; a
    // matrix, else the default matrix; a texture, else none.
    static Vector4 VectorOf(const PropertyValue* v);
    static Matrix4x4 MatrixOf(const PropertyValue* v);
    static korel::Texture* TextureOf(const PropertyValue* v);
};
// Values by property id.
struct PropertyValues {
    std::map<int, PropertyValue> byId;
    const PropertyValue* Find(int id) const;
};
// The global store's value of a property; none when not set.
const PropertyValue* GlobalValue(int id);

// Device side of a texture: the GL objects behind it.
struct TextureDevice {
    virtual ~TextureDevice() = default;
    // The GL texture to sample, made, uploaded or resolved as needed; 0 without a device.
    virtual GLuint ForSampling(Texture& owner) = 0;
    bool samplerDirty = true;  // filter or wrap mode not yet pushed to the GL texture
};
// Pushes the owner's filter and wrap modes to the GL texture `tex` of `target` (left bound).
void ApplySampler(const Texture& owner, GLenum target, GLuint tex, bool hasMips);

struct MeshDevice;
struct CommandRun;

// The one way into the private and device side of the public render classes, which befriend it.
struct DeviceAccess {
    template <class D>
    static D& Device(const Texture& t) { return static_cast<D&>(*t.m_device); }
    static GLuint ForSampling(Texture& t) { return t.m_device->ForSampling(t); }
    static bool HasMipChain(const Texture2D& t) { return t.m_mipChain; }
    static bool HasMipChain(const Texture3D& t) { return t.m_mipChain; }

    // Binds the render texture's framebuffer to draw into (making its storage) and marks it for a resolve.
    static bool BindForDrawing(RenderTexture& rt);
    static void MakeTemporary(RenderTexture& rt) { rt.m_temporary = true; }

    static Ref<Shader> NewShader(std::unique_ptr<ShaderData> data);
    static ShaderData& Data(const Shader& s) { return *s.m_data; }

    static const PropertyValue* Find(const Material& m, int id) { return m.m_values->Find(id); }

    static MeshDevice& Device(const Mesh& m) { return *m.m_device; }

    // Runs the buffer's commands; `cameraTarget` is what "CameraTarget" names (none: the screen).
    static void Execute(const CommandBuffer& b, RenderTexture* cameraTarget);
};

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

// Binds the mesh's vertex arrays, uploading changes; false when there is nothing to draw.
bool BindMesh(Mesh& mesh);
// Where a sub-mesh's indices start in the bound index buffer, in bytes.
uintptr_t IndexOffset(const Mesh& mesh, int subMesh);

// Every renderer, in creation order.
std::vector<Renderer*>& AllRenderers();
// The frame's render stage: every enabled camera in depth order.
void RenderCameras();

// Screen-space overlay, run by the render stage after the cameras.
void RunOverlay();
bool OverlayHasDrawers();
// The temporary pool's frame tick (frees textures unused for a while).
void PoolEndFrame();

}  // namespace korel::render
