#pragma once
// Darkens the image towards its edges, drawn in the uber pass.
#include "../PostProcessEffectSettings.h"

namespace PostProcessing {

class Vignette final : public PostProcessEffectSettings {
public:
    Vignette();
    ColorParameter color{korel::Color(0, 0, 0, 1)};
    Vector4Parameter center{korel::Vector4(0.5f, 0.5f, 0, 0)};  // in screen space, 0 to 1
    FloatParameter intensity{0.0f};                               // 0 to 1
    FloatParameter smoothness{0.2f};                              // 0.01 to 1
};

class VignetteRenderer : public PostProcessEffectRendererT<Vignette> {
public:
    void Render(PostProcessRenderContext& context) override;
};

}  // namespace PostProcessing
