/*
 * Commands are recorded as closures and replayed later against a render target. Each recording
 * method appends to m_commands and leaves the device alone; DeviceAccess::Execute builds a
 * CommandRun and calls the closures in recorded order. Target identifiers are resolved through
 * that run at replay, so one buffer can draw to a different camera target each time it is
 * executed. Commands influence one another only through the run, State() and the shader globals,
 * which makes recording order significant.
 */
#include "render/Internal.h"

#include <korel/log/Log.h>
#include <korel/render/Camera.h>
#include <korel/render/CommandBuffer.h>
#include <korel/render/Graphics.h>
#include <korel/render/Mesh.h>

#include <map>

namespace korel {

using namespace render;

RenderTargetIdentifier::RenderTargetIdentifier(Texture* t) : kind(Kind::Texture), texture(t) {}
RenderTargetIdentifier::RenderTargetIdentifier(const Ref<RenderTexture>& t) : kind(Kind::Texture), texture(t) {}

namespace render {

// One run of a command buffer: what "CameraTarget" names, and the temporary textures taken so far.
struct CommandRun {
    RenderTexture* cameraTarget = nullptr;  // none: the screen
    // Keyed by name ID. The run owes each texture here back to RenderTexture's temporaries: an
    // entry leaves through ReleaseTemporaryRT, through replacement under the same ID, or in the
    // final loop of Execute.
    std::map<int, RenderTexture*> temps;

    // The texture an identifier names for sampling (none for the screen).
    Texture* Source(const RenderTargetIdentifier& id)
    {
        switch (id.kind) {
        case RenderTargetIdentifier::Kind::Texture: return id.texture.get();
        case RenderTargetIdentifier::Kind::NameID: {
            // A temporary taken in this run hides a global texture with the same ID.
            auto it = temps.find(id.nameID);
            return it != temps.end() ? it->second : Shader::GetGlobalTexture(id.nameID);
        }
        case RenderTargetIdentifier::Kind::Builtin:
            if (id.builtin == BuiltinRenderTextureType::Display) return nullptr;
            // Any other builtin means whatever is bound at this moment, so the answer depends on
            // the commands that ran before.
            return id.builtin == BuiltinRenderTextureType::CameraTarget ? cameraTarget : State().target;
        }
        return nullptr;
    }
    // The render target an identifier names; false when it names something that cannot be drawn into.
    bool Target(const RenderTargetIdentifier& id, RenderTexture*& out)
    {
        // Builtins are settled before the cast below because null is a valid answer for them, the
        // screen. For the other kinds null means failure, whether the texture is missing or is not
        // a RenderTexture.
        if (id.kind == RenderTargetIdentifier::Kind::Builtin) {
            if (id.builtin == BuiltinRenderTextureType::Display)
                out = nullptr;
            else
                out = id.builtin == BuiltinRenderTextureType::CameraTarget ? cameraTarget : State().target;
            return true;
        }
        Texture* t = Source(id);
        out = dynamic_cast<RenderTexture*>(t);
        if (!out) {
            Log::Error("command buffer: the target is not a render texture");
            return false;
        }
        return true;
    }
};

}  // namespace render

void CommandBuffer::Clear() { m_commands.clear(); }

void CommandBuffer::SetRenderTarget(RenderTargetIdentifier target)
{
    // BindTarget resets the viewport to the whole target, so SetViewport has to be recorded after
    // this command to have an effect. When the identifier cannot be resolved, the earlier target
    // stays bound.
    m_commands.push_back([target](CommandRun& run) {
        RenderTexture* rt = nullptr;
        if (run.Target(target, rt)) BindTarget(rt);
    });
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color bg, float depth)
{
    m_commands.push_back([=](CommandRun&) { render::Clear(clearDepth, clearColor, bg, depth); });
}

void CommandBuffer::SetViewport(Rect r)
{
    m_commands.push_back([r](CommandRun&) { GL::Viewport(r); });
}

void CommandBuffer::SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& proj)
{
    m_commands.push_back([view, proj](CommandRun&) {
        State().view = view;
        State().proj = proj;
    });
}

void CommandBuffer::DrawMesh(Mesh* mesh, const Matrix4x4& matrix, Material* material, int submeshIndex, int shaderPass)
{
    // The refs let the replay notice a mesh or material destroyed since recording and skip the
    // draw. The matrix is copied, so later changes by the caller do not reach the command.
    Ref<Mesh> m(mesh);
    Ref<Material> mat(material);
    m_commands.push_back([m, matrix, mat, submeshIndex, shaderPass](CommandRun&) {
        if (m.alive() && mat.alive()) render::DrawMesh(*m, submeshIndex, *mat, shaderPass, matrix);
    });
}

void CommandBuffer::Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material* mat, int pass)
{
    Ref<Material> m(mat);
    // Tells "no material was given", a plain copy, from "the material has died since", which must
    // draw nothing. The ref alone is not alive in both cases.
    bool withMaterial = mat != nullptr;
    m_commands.push_back([source, dest, m, withMaterial, pass](CommandRun& run) {
        // Resolved before BindTarget, because a source that names the current target reads
        // State().target, which the bind overwrites.
        Texture* src = run.Source(source);
        RenderTexture* dst = nullptr;
        if (!run.Target(dest, dst)) return;
        if (withMaterial && !m.alive()) return;
        BindTarget(dst);
        render::DrawFullScreen(m.get(), pass, src);
    });
}

void CommandBuffer::DrawFullScreen(Material* mat, int pass)
{
    Ref<Material> m(mat);
    m_commands.push_back([m, pass](CommandRun&) {
        if (m.alive()) render::DrawFullScreen(m.get(), pass, nullptr);
    });
}

void CommandBuffer::IssuePluginEvent(void (*callback)(int eventId), int eventId)
{
    // Only the bare function pointer is kept, so the callback must stay callable for as long as
    // the buffer may be executed.
    m_commands.push_back([callback, eventId](CommandRun&) { GL::IssuePluginEvent(callback, eventId); });
}

void CommandBuffer::GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter,
                                   RenderTextureFormat format, RenderTextureReadWrite readWrite, int antiAliasing)
{
    RenderTextureDescriptor d(width, height, format, depthBuffer);
    d.sRGB = readWrite == RenderTextureReadWrite::sRGB;
    d.msaaSamples = antiAliasing;
    GetTemporaryRT(nameID, d, filter);
}

void CommandBuffer::GetTemporaryRT(int nameID, const RenderTextureDescriptor& desc, FilterMode filter)
{
    m_commands.push_back([nameID, desc, filter](CommandRun& run) {
        // Taking an ID twice returns the first texture before the map entry is overwritten;
        // otherwise its pointer would be lost and never released.
        if (auto it = run.temps.find(nameID); it != run.temps.end()) RenderTexture::ReleaseTemporary(it->second);
        // A copy, so the recorded sizes stay as given and are worked out anew on each run: 0 x 0
        // becomes 640 x 360 with a camera target of that size, and the screen's size when there is
        // none.
        RenderTextureDescriptor d = desc;
        // Sizes of 0 or less follow the camera's target.
        if (d.width <= 0) d.width = run.cameraTarget ? run.cameraTarget->width() : ScreenWidth();
        if (d.height <= 0) d.height = run.cameraTarget ? run.cameraTarget->height() : ScreenHeight();
        RenderTexture* rt = RenderTexture::GetTemporary(d);
        rt->SetFilterMode(filter);
        run.temps[nameID] = rt;
        Shader::SetGlobalTexture(nameID, rt);
    });
}

void CommandBuffer::ReleaseTemporaryRT(int nameID)
{
    m_commands.push_back([nameID](CommandRun& run) {
        auto it = run.temps.find(nameID);
        // Releasing an ID that was not taken, or releasing it twice, does nothing.
        if (it == run.temps.end()) return;
        RenderTexture::ReleaseTemporary(it->second);
        // Erased so that the final loop of Execute does not release the texture a second time.
        run.temps.erase(it);
    });
}

void CommandBuffer::SetGlobalTexture(int nameID, RenderTargetIdentifier value)
{
    m_commands.push_back([nameID, value](CommandRun& run) { Shader::SetGlobalTexture(nameID, run.Source(value)); });
}

void CommandBuffer::SetGlobalTexture(const std::string& name, RenderTargetIdentifier value)
{
    // The name is turned into an ID once, while recording, and not on each replay.
    SetGlobalTexture(Shader::PropertyToID(name), std::move(value));
}

void CommandBuffer::SetGlobalVector(int nameID, Vector4 v)
{
    m_commands.push_back([nameID, v](CommandRun&) { Shader::SetGlobalVector(nameID, v); });
}

void CommandBuffer::SetGlobalFloat(int nameID, float v)
{
    m_commands.push_back([nameID, v](CommandRun&) { Shader::SetGlobalFloat(nameID, v); });
}

void CommandBuffer::EnableShaderKeyword(const std::string& k)
{
    m_commands.push_back([k](CommandRun&) { Shader::EnableKeyword(k); });
}

void CommandBuffer::DisableShaderKeyword(const std::string& k)
{
    m_commands.push_back([k](CommandRun&) { Shader::DisableKeyword(k); });
}

namespace render {

void DeviceAccess::Execute(const CommandBuffer& buffer, RenderTexture* cameraTarget)
{
    CommandRun run;
    run.cameraTarget = cameraTarget;
    // Copy: a command may change this buffer (a draw that queues more draws).
    auto commands = buffer.m_commands;
    for (auto& c : commands) c(run);
    // Returns the temporaries that the commands did not release themselves, so none outlives its
    // run.
    for (auto& [id, rt] : run.temps) RenderTexture::ReleaseTemporary(rt);
}

}  // namespace render

}  // namespace korel
