/*
 * Skips the first copy for the main camera and decides in the image hook whether to leave the
 * target alone, only bind it, or copy the image into it.
 */
#include "PostProcessLayerForMainCamera.h"

#include "PostProcessLayerFields.h"

#include <korel/render/Graphics.h>
#include <korel/render/Quality.h>

namespace PostProcessing {

using namespace korel;

bool PostProcessLayerForMainCamera::RequiresInitialBlit(Camera* camera, PostProcessRenderContext& context)
{
    (void)camera;
    (void)context;
    return false;
}

void PostProcessLayerForMainCamera::OnRenderImage(RenderTexture* src, RenderTexture* dst)
{
    if (QualitySettings::antiAliasing() == 0) return;
    // Both conditions must hold; binding `dst` then makes it the current target without drawing
    // over it.
    if (finalBlitToCameraTarget && DynamicResolutionAllowsFinalBlitToCameraTarget()) {
        Graphics::SetRenderTarget(dst);
        return;
    }
    Graphics::Blit(src, dst);
}

KOREL_REGISTER_COMPONENT(PostProcessLayerForMainCamera, "PostProcessLayerForMainCamera", [](auto& f) { DescribeLayerFields(f); });

}  // namespace PostProcessing
