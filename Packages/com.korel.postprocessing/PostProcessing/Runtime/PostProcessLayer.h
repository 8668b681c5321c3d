#pragma once
// The stack's component on a camera: blends the volumes reaching it each frame and records the effects into a
// command buffer that runs before the camera's image effects.
#include "PostProcessDebugLayer.h"
#include "PostProcessEffectSettings.h"
#include "PostProcessRenderContext.h"
#include "PostProcessResources.h"
#include "TargetPool.h"

#include <korel/core/Component.h>
#include <korel/render/CommandBuffer.h>

#include <memory>
#include <typeindex>
#include <vector>

namespace korel {
class Camera;
class Transform;
}

namespace PostProcessing {

class PostProcessLayer : public korel::Component {
public:
    PostProcessLayer();
    ~PostProcessLayer() override;
    std::string TypeName() const override { return "PostProcessLayer"; }
    bool RunsInEditor() const override { return true; }

    // Where volumes are measured from (none: the camera's transform), and the layers of the volumes used.
    korel::Transform* volumeTrigger = nullptr;
    int volumeLayer = 0;
    // Removes NaN and infinity from a floating-point source with a forced first copy.
    bool stopNaNPropagation = true;
    // On a camera with an image hook, the last pass writes the camera's real target (texture or screen).
    bool finalBlitToCameraTarget = false;
    bool useCacheRT = false;
    PostProcessDebugLayer debugLayer;

    void OnEnable() override;
    void OnDisable() override;
    void OnPreCull() override;

    void SetPostProcessResources(korel::Ref<PostProcessResources> resources);
    // Adopts `resources` when alive, else keeps the ones the layer has.
    void Init(korel::Ref<PostProcessResources> resources);
    PostProcessResources* resources() const { return m_Resources.get(); }

    // Whether the frame starts by copying the camera target into a temporary.
    virtual bool RequiresInitialBlit(korel::Camera* camera, PostProcessRenderContext& context);
    // Records the frame's passes.
    virtual void BuildCommandBuffers();

    // Draws `src` into `dst` now with the last frame's final-pass settings.
    void BlitLastState(korel::RenderTexture* src, korel::RenderTexture* dst);
    // Dynamic resolution off for the camera, or at full scale.
    bool DynamicResolutionAllowsFinalBlitToCameraTarget() const;

    template <class T>
    T* GetSettings() const
    {
        for (auto& b : m_Bundles)
            if (auto* t = dynamic_cast<T*>(b.settings.get())) return t;
        return nullptr;
    }
    PostProcessRenderContext* currentContext() const { return m_CurrentContext.get(); }
    TargetPool* targetPool() const { return m_TargetPool.get(); }
    bool haveBundlesBeenInited() const { return m_HaveBundlesBeenInited; }

    // The volume manager's blend: back to every effect's defaults, then one volume's settings by `t`.
    void ResetSettingsToDefaults();
    void OverrideSettings(const PostProcessEffectSettings& from, float t);

protected:
    korel::Camera* camera() const;

private:
    struct Bundle {
        PostProcessEffectInfo info;
        std::unique_ptr<PostProcessEffectSettings> defaults;
        std::unique_ptr<PostProcessEffectSettings> settings;
        std::unique_ptr<PostProcessEffectRenderer> renderer;
        bool rendererInited = false;
    };
    void InitBundles();
    void InitLegacy();
    korel::RenderTextureFormat SourceFormat() const;
    std::vector<Bundle*> ActiveEffects(PostProcessEvent evt, PostProcessRenderContext& context);
    void Render(PostProcessRenderContext& context);
    // Runs `effects` from `source`, the last one into `destination`.
    void RenderEffects(const std::vector<Bundle*>& effects, PostProcessRenderContext& context,
                       korel::RenderTargetIdentifier source, korel::RenderTargetIdentifier destination);
    void RenderEffect(Bundle& bundle, PostProcessRenderContext& context);
    void RenderBuiltins(PostProcessRenderContext& context, korel::RenderTargetIdentifier source,
                        korel::RenderTargetIdentifier destination);
    korel::Material* CopyMaterial();

    korel::Ref<korel::Camera> m_Camera;
    korel::Ref<PostProcessResources> m_Resources;
    std::shared_ptr<korel::CommandBuffer> m_LegacyCmdBufferOpaque;
    std::shared_ptr<korel::CommandBuffer> m_LegacyCmdBuffer;
    std::unique_ptr<PostProcessRenderContext> m_CurrentContext;
    std::unique_ptr<PropertySheetFactory> m_PropertySheetFactory;
    std::unique_ptr<TargetPool> m_TargetPool;
    std::vector<Bundle> m_Bundles;
    bool m_HaveBundlesBeenInited = false;
    bool m_HasRendered = false;
    bool m_ForcedIntoRenderTexture = false;
};

}  // namespace PostProcessing
