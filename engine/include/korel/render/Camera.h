#pragma once
#include <korel/core/Component.h>
#include <korel/core/Math.h>
#include <korel/render/CommandBuffer.h>
#include <korel/render/RenderTypes.h>

#include <memory>
#include <optional>
#include <vector>

namespace korel {

class RenderTexture;

// Renders the visible renderers of its culling mask into its target (none: the screen). Every frame the
// enabled cameras render in depth order (lower first; equal depths in creation order), in the frame's render
// stage. Order within one camera's render:
//   1. OnPreCull on the components of the camera's object;
//   2. culling: enabled renderers on active objects whose layer is in the culling mask and whose world bounds
//      are at least partly inside the view; OnWillRenderObject on the components of each such object only;
//   3. OnPreRender on the camera's components;
//   4. the target is made active and cleared by the clear flags; command buffers BeforeForwardOpaque;
//      opaque renderers (queue < 2500, front to back); AfterForwardOpaque, BeforeForwardAlpha; transparent
//      renderers (back to front); AfterForwardAlpha;
//   5. OnPostRender on the camera's components; BeforeImageEffects;
//   6. with components that have an image hook: the camera rendered into a temporary texture, and each hook in
//      component order gets (source, destination), the last one's destination being the camera's target;
//      AfterImageEffects;
//   7. AfterEverything command buffers, into the camera's target.
class Camera : public Component {
public:
    Camera();
    ~Camera() override;
    std::string TypeName() const override { return "Camera"; }

    float depth = 0;
    int cullingMask = -1;  // every layer
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;  // Skybox clears like SolidColor (no sky is drawn)
    Color backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    Rect rect{0, 0, 1, 1};  // normalised viewport
    RenderingPath renderingPath = RenderingPath::UsePlayerSettings;
    bool allowHDR = true;    // with an image hook, the intermediate texture is HDR
    // With an image hook or a forced intermediate, that image is multisampled by the current quality level's
    // count (or the target's, when higher); otherwise MSAA comes from the target texture.
    bool allowMSAA = true;
    // The intermediate image is scaled by ScalableBufferManager's factors.
    bool allowDynamicResolution = false;
    // A camera drawing to the screen renders into an intermediate texture first (so command buffers can sample
    // "CameraTarget"), copied to the screen after the image effects' command buffers.
    bool forceIntoRenderTexture = false;
    bool useOcclusionCulling = true;

    RenderTexture* targetTexture() const { return m_target.get(); }
    void SetTargetTexture(RenderTexture* rt);

    // Width over height; follows the target unless set.
    float aspect() const;
    void SetAspect(float a) { m_aspect = a; }
    void ResetAspect() { m_aspect.reset(); }
    int pixelWidth() const;
    int pixelHeight() const;
    Rect pixelRect() const;

    // Derived from the transform (right-handed view space looking down -z, so the camera looks along its
    // transform's forward) unless set.
    Matrix4x4 worldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4& m) { m_view = m; }
    void ResetWorldToCameraMatrix() { m_view.reset(); }
    Matrix4x4 projectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4& m) { m_proj = m; }
    void ResetProjectionMatrix() { m_proj.reset(); }

    // Renders now (also a disabled camera); hooks run as in the frame.
    void Render();

    void AddCommandBuffer(CameraEvent evt, std::shared_ptr<CommandBuffer> buffer);
    void RemoveCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& buffer);
    void RemoveCommandBuffers(CameraEvent evt);
    void RemoveAllCommandBuffers();
    std::vector<std::shared_ptr<CommandBuffer>> GetCommandBuffers(CameraEvent evt) const;
    int commandBufferCount() const;

    // The enabled camera tagged "MainCamera" (first by creation), the camera rendering now, every enabled one.
    static Camera* main();
    static Camera* current();
    static std::vector<Camera*> allCameras();
    static int allCamerasCount() { return int(allCameras().size()); }

private:
    Ref<RenderTexture> m_target;
    std::optional<float> m_aspect;
    std::optional<Matrix4x4> m_view, m_proj;
    std::vector<std::pair<CameraEvent, std::shared_ptr<CommandBuffer>>> m_buffers;
};

}  // namespace korel
