/*
 * Turns the blended colour settings into shader values on the uber sheet that the built-in effects
 * share. The renderer draws nothing itself: the layer's single uber blit, which follows all
 * built-in renderers, applies what is set here.
 */
#include "ColorAdjustments.h"

#include "../PostProcessRenderContext.h"

#include <korel/core/RuntimeInitialize.h>

#include <algorithm>
#include <cmath>

namespace PostProcessing {

using namespace korel;

ColorAdjustments::ColorAdjustments()
{
    AddParameter("postExposure", postExposure);
    AddParameter("contrast", contrast);
    AddParameter("saturation", saturation);
    AddParameter("colorFilter", colorFilter);
}

void ColorAdjustmentsRenderer::Render(PostProcessRenderContext& context)
{
    PropertySheet* uber = context.uberSheet;
    if (!uber) return;
    const ColorAdjustments& s = settings();
    uber->EnableKeyword("COLOR_ADJUSTMENTS");
    Material& p = uber->properties();
    // Exposure 1 gives a factor of 2, contrast 50 gives 1.5 and saturation -100 gives 0; the
    // defaults give 1 for all three.
    p.SetVector("_ColorAdjustments", {std::exp2(s.postExposure.value),
                                      1.0f + std::clamp(s.contrast.value, -100.0f, 100.0f) / 100.0f,
                                      1.0f + std::clamp(s.saturation.value, -100.0f, 100.0f) / 100.0f, 0});
    p.SetColor("_ColorFilter", s.colorFilter.value);
}

KOREL_PRESERVE static PostProcessDeclaration<ColorAdjustments, ColorAdjustmentsRenderer> s_colorAdjustments(
    "ColorAdjustments", PostProcessEvent::AfterStack, "Korel/ColorAdjustments", true, true);

}  // namespace PostProcessing
