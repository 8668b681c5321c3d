#pragma once
// The layer for the main camera: works on the camera's image directly (no first copy) and finishes through an
// image hook that copies only when it must.
#include "PostProcessLayer.h"

namespace PostProcessing {

class PostProcessLayerForMainCamera : public PostProcessLayer {
public:
    std::string TypeName() const override { return "PostProcessLayerForMainCamera"; }
    bool RequiresInitialBlit(korel::Camera* camera, PostProcessRenderContext& context) override;

    // Works through command buffers: the passes already ran before the camera's image effects.
    bool HasRenderImageHook() const override { return true; }
    void OnRenderImage(korel::RenderTexture* src, korel::RenderTexture* dst) override;
};

}  // namespace PostProcessing
