#pragma once
#include <korel/core/Component.h>
#include <korel/core/Math.h>
#include <korel/render/Camera.h>
#include <korel/render/CommandBuffer.h>
#include <korel/render/Material.h>
#include <korel/render/Mesh.h>
#include <korel/render/RenderTexture.h>
#include <korel/render/Shader.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VarnelShading {

// Sits on the main camera: quality-sized scene, bloom and mirror targets, the display and planar cameras, the
// "Mirror Agents" command buffer and the global shader state that "Bloom", "FinalMerge" and "Planar_blur" read.
class RenderPipeline : public korel::Component {
public:
    static constexpr bool kDisallowMultipleComponent = true;

    enum class Quality : int32_t { Low = 0, Mid = 1, High = 2, VeryHigh = 3 };
    enum class MSAA : int32_t { MSAA_NONE = 1, MSAA_2X = 2, MSAA_4X = 4, MSAA_8X = 8 };
    enum class SpecialLayer : int32_t { LAYER_REF_PLANE = 1073741824 };

    std::string TypeName() const override { return "RenderPipeline"; }
    bool RunsInEditor() const override { return true; }

    bool postFX = true;
    Quality resolution = Quality::High;
    MSAA msaa = MSAA::MSAA_NONE;
    bool fxaa = false;  // stored with the scene only
    bool enableHDR = false;
    bool enableBloom = false;
    bool highQuality = false;
    bool enablePlanarFX = false;
    MSAA msaaPlanarRT = MSAA::MSAA_NONE;
    bool blurPlanarFX = false;

    // Reconfigures cameras, keywords, targets and global textures from the fields and the screen size.
    void _Refresh();
    // Size of the scene target while it is alive, else of the screen.
    int32_t width() const;
    int32_t height() const;
    // Accepted for the game's logic; fog is set through SceneEntry.
    static void SetFogParams(float height, float density, float heightFalloff, float MaxOpacity);
    // Queues a sub-mesh draw into the last created pipeline's "Mirror Agents" buffer; nothing without one.
    static void RenderAgent(korel::Mesh* mesh, const korel::Matrix4x4& trans, korel::Material* mat, int32_t submeshIndex);

    void Awake() override;
    void Update() override;
    void OnValidate() override;
    void OnDestroy() override;
    void OnPreCull() override;
    void OnPostRender() override;

private:
    enum class BloomPass : int32_t {
        BLOOM_SETUP = 0,
        BLOOM_DOWN_0 = 1,
        BLOOM_DOWN_1 = 2,
        BLOOM_DOWN_2 = 3,
        BLOOM_UP_0 = 4,
        BLOOM_UP_1 = 5,
        BLOOM_MERGE = 6,
    };
    friend struct RenderPipelineInspector;  // tests read the private state

    static korel::Camera* _DefaultParams(korel::Camera* cam);
    static korel::Camera* _CreatTemperalCamera(const std::string& name);
    static void _UpdateCameraModes(korel::Camera* src, korel::Camera* dest);
    static void _UpdateRenderTexture(korel::Ref<korel::RenderTexture>& rt, int32_t w, int32_t h, int32_t d,
                                     korel::RenderTextureFormat fmt, MSAA msaa);
    static void _ReleaseRenderTexture(korel::Ref<korel::RenderTexture>& rt);
    // A camera component of the scene object named `name`, when there is one.
    static korel::Ref<korel::Camera> FindCameraByName(const std::string& name);
    void SetDisplayMaterial(korel::Material* mat);

    // The steps of _Refresh, in its order.
    struct TargetSize {
        int32_t width;
        int32_t height;
    };
    // The scene target's size: the quality's height (the screen's for VeryHigh), at most the screen's.
    TargetSize SceneTargetSize() const;
    void AcquireMainCamera();
    void AcquireDisplayCamera();
    void AcquirePlanarCamera();
    void SetUpPostFX(TargetSize size);
    void SetUpBloomTargets(TargetSize size, korel::RenderTextureFormat format);
    void TearDownPostFX();
    void SetUpPlanarFX(TargetSize size);
    void TearDownPlanarFX();

    void PlanarPass();
    void BloomChain();
    void BloomStep(const korel::Ref<korel::RenderTexture>& target, BloomPass pass);

    korel::Ref<korel::Shader> bloom;
    korel::Ref<korel::Shader> finalMerge;
    korel::Ref<korel::Shader> planarPlaneShader;
    korel::Ref<korel::Shader> planarAgentShader;
    korel::Ref<korel::Shader> planarBlurShader;
    korel::Ref<korel::Material> bloomMat;
    korel::Ref<korel::Material> finalMergeMat;
    korel::Ref<korel::Material> planarBlurMat;
    int32_t currentWidth = 0;
    int32_t currentHeight = 0;
    korel::Ref<korel::RenderTexture> sceneRT;
    korel::Ref<korel::RenderTexture> bloomSetup;
    korel::Ref<korel::RenderTexture> bloomDown0;
    korel::Ref<korel::RenderTexture> bloomDown1;
    korel::Ref<korel::RenderTexture> bloomDown2;
    korel::Ref<korel::RenderTexture> bloomUp0;
    korel::Ref<korel::RenderTexture> bloomUp1;
    korel::Ref<korel::RenderTexture> mirrorShadowRT;
    korel::Ref<korel::RenderTexture> mirrorShadowBlurRT;
    korel::Ref<korel::Camera> mainCamera;
    korel::Ref<korel::Camera> displayCamera;
    korel::Ref<korel::Camera> mirrorShadowCamera;
    std::shared_ptr<korel::CommandBuffer> mirrorShadowAgents;
    static korel::Ref<RenderPipeline> singleton;
    bool completed = false;  // the creation found every shader
};

}  // namespace VarnelShading
