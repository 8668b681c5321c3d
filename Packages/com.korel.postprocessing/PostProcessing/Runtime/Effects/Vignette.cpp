/*
 * Passes the blended vignette settings to the uber sheet as keyword, colour and vectors; the
 * layer's later uber blit does the darkening.
 */
#include "Vignette.h"

#include "../PostProcessRenderContext.h"

#include <korel/core/RuntimeInitialize.h>

#include <algorithm>

namespace PostProcessing {

using namespace korel;

Vignette::Vignette()
{
    AddParameter("color", color);
    AddParameter("center", center);
    AddParameter("intensity", intensity);
    AddParameter("smoothness", smoothness);
}

void VignetteRenderer::Render(PostProcessRenderContext& context)
{
    PropertySheet* uber = context.uberSheet;
    if (!uber) return;
    const Vignette& s = settings();
    uber->EnableKeyword("VIGNETTE");
    Material& p = uber->properties();
    p.SetColor("_Vignette_Color", s.color.value);
    p.SetVector("_Vignette_Center", {s.center.value.x, s.center.value.y, 0, 0});
    // The shader gets scaled values: intensity 0.5 becomes 1.5 and smoothness 0.2 becomes 1. The
    // lower limit of 0.01 keeps the second value at 0.05 or more, never 0.
    p.SetVector("_Vignette_Settings",
                {std::clamp(s.intensity.value, 0.0f, 1.0f) * 3.0f, std::clamp(s.smoothness.value, 0.01f, 1.0f) * 5.0f, 0, 0});
}

KOREL_PRESERVE static PostProcessDeclaration<Vignette, VignetteRenderer> s_vignette(
    "Vignette", PostProcessEvent::AfterStack, "Korel/Vignette", true, true);

}  // namespace PostProcessing
