#pragma once
// Exposure, contrast, saturation and a colour filter, drawn in the uber pass.
#include "../PostProcessEffectSettings.h"

namespace PostProcessing {

class ColorAdjustments final : public PostProcessEffectSettings {
public:
    ColorAdjustments();
    FloatParameter postExposure{0.0f};  // in exposure values: each step doubles the light
    FloatParameter contrast{0.0f};      // -100 to 100
    FloatParameter saturation{0.0f};    // -100 to 100
    ColorParameter colorFilter{korel::Color(1, 1, 1, 1)};
};

class ColorAdjustmentsRenderer : public PostProcessEffectRendererT<ColorAdjustments> {
public:
    void Render(PostProcessRenderContext& context) override;
};

}  // namespace PostProcessing
