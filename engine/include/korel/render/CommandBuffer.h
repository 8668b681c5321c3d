#pragma once
#include <korel/core/Math.h>
#include <korel/core/Object.h>
#include <korel/render/RenderTexture.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korel {

class Material;
class Mesh;
class RenderTexture;
class Texture;
namespace render {
struct CommandRun;
struct DeviceAccess;
}  // namespace render

// Names a target: a texture, a temporary texture by property id, the camera's target or the active one.
struct RenderTargetIdentifier {
    enum class Kind { Builtin, Texture, NameID } kind = Kind::Builtin;
    BuiltinRenderTextureType builtin = BuiltinRenderTextureType::CurrentActive;
    Ref<Texture> texture;
    int nameID = 0;

    RenderTargetIdentifier() = default;
    RenderTargetIdentifier(BuiltinRenderTextureType t) : builtin(t) {}
    RenderTargetIdentifier(Texture* t);
    RenderTargetIdentifier(const Ref<RenderTexture>& t);
    RenderTargetIdentifier(int id) : kind(Kind::NameID), nameID(id) {}
};

// A list of rendering commands, run when its camera reaches the point it is attached to, or at once with
// Graphics::ExecuteCommandBuffer. Hold it by shared pointer (cameras share it).
class CommandBuffer {
public:
    CommandBuffer() = default;
    explicit CommandBuffer(std::string name) : name(std::move(name)) {}
    std::string name;

    void Clear();
    void Release() { Clear(); }
    int commandCount() const { return int(m_commands.size()); }

    void SetRenderTarget(RenderTargetIdentifier target);
    void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth = 1.0f);
    void SetViewport(Rect pixelRect);
    void SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& proj);
    // Draws one sub-mesh at `matrix` with one pass, or every pass (-1).
    void DrawMesh(Mesh* mesh, const Matrix4x4& matrix, Material* material, int submeshIndex = 0, int shaderPass = -1);
    // Full-screen: the source bound as "_MainTex", drawn into dest with the material (a plain copy without).
    void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material* mat = nullptr, int pass = -1);
    // A full-screen pass of the material into the current target.
    void DrawFullScreen(Material* mat, int pass = -1);
    // A temporary texture of the pool under a property id, also set as the global texture of that id; released
    // by ReleaseTemporaryRT or at the end of the run.
    void GetTemporaryRT(int nameID, int width, int height, int depthBuffer = 0, FilterMode filter = FilterMode::Point,
                        RenderTextureFormat format = RenderTextureFormat::Default,
                        RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default, int antiAliasing = 1);
    void GetTemporaryRT(int nameID, const RenderTextureDescriptor& desc, FilterMode filter = FilterMode::Point);
    void ReleaseTemporaryRT(int nameID);
    void SetGlobalTexture(int nameID, RenderTargetIdentifier value);
    void SetGlobalTexture(const std::string& name, RenderTargetIdentifier value);
    void SetGlobalVector(int nameID, Vector4 v);
    void SetGlobalFloat(int nameID, float v);
    // A native plugin's render event, called when the buffer runs (see GL::IssuePluginEvent).
    void IssuePluginEvent(void (*callback)(int eventId), int eventId);
    void EnableShaderKeyword(const std::string& keyword);
    void DisableShaderKeyword(const std::string& keyword);

private:
    friend struct render::DeviceAccess;
    std::vector<std::function<void(render::CommandRun&)>> m_commands;
};

}  // namespace korel
