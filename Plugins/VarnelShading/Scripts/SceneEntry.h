#pragma once
#include <korel/core/Component.h>
#include <korel/core/Math.h>
#include <korel/core/AnimationCurve.h>
#include <korel/render/Texture.h>

#include <memory>

namespace VarnelShading {

// The scene's look: fog colour, bloom and HDR values, bloom hints and colour-grading curves, published as
// global shader vectors and as colour look-up textures (3D volumes, or 2D strips where volumes are not had).
class SceneEntry : public korel::Component {
public:
    static constexpr bool kDisallowMultipleComponent = true;

    // Entries along each channel of the look-up tables: volumes of kLutSize^3, or strips of kLutSize tiles of
    // kLutSize x kLutSize, one tile per blue step (the "FinalMerge" shader samples them with the same size).
    static constexpr int kLutSize = 16;

    SceneEntry();
    std::string TypeName() const override { return "SceneEntry"; }
    bool RunsInEditor() const override { return true; }

    float fogHeight = 0;             // stored with the scene only
    float fogDensity = 0.003027f;    // stored with the scene only
    float fogHeightFalloff = 0.954651f;  // stored with the scene only
    float fogMaxOpacity = 1;         // stored with the scene only
    korel::Color fogColor{0.446347f, 0.960173f, 1.0f, 1.0f};
    float fogHDRIntensity = 0.1f;
    float bloomThreshold = 0.5f;
    float bloomScale = 0.25f;
    float bloomThresholdHDR = 0.5f;
    float bloomScaleHDR = 0.25f;
    float exposure = 1;
    bool enableBloomHints = false;
    korel::Color bloomHint0{1, 1, 1, 1};
    float bloomWeight0 = 0.225f;
    korel::Color bloomHint1{1, 1, 1, 1};
    float bloomWeight1 = 0.575f;
    korel::Color bloomHint2{1, 1, 1, 1};
    float bloomWeight2 = 1;
    korel::Color bloomHint3{1, 1, 1, 1};
    float bloomWeight3 = 1;
    bool combinedRGB = true;
    std::shared_ptr<korel::AnimationCurve> combinedChannels;
    std::shared_ptr<korel::AnimationCurve> redChannel;
    std::shared_ptr<korel::AnimationCurve> greenChannel;
    std::shared_ptr<korel::AnimationCurve> blueChannel;
    bool combinedHDRRGB = true;
    std::shared_ptr<korel::AnimationCurve> combinedHDRChannels;
    std::shared_ptr<korel::AnimationCurve> redHDRChannel;
    std::shared_ptr<korel::AnimationCurve> greenHDRChannel;
    std::shared_ptr<korel::AnimationCurve> blueHDRChannel;

    // Publishes the global vectors, then builds and publishes both look-up tables.
    void UpdateParams();

    void OnEnable() override;

private:
    friend struct SceneEntryInspector;  // tests read the textures

    korel::Ref<korel::Texture2D> colorLUT;
    korel::Ref<korel::Texture3D> colorLUT3D;
    korel::Ref<korel::Texture2D> colorHDRLUT;
    korel::Ref<korel::Texture3D> colorHDRLUT3D;
};

}  // namespace VarnelShading
