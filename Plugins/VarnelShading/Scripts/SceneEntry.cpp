/*
 * Publishes a scene's fog colour, bloom and exposure settings as global shader vectors and bakes
 * its colour curves into two lookup tables, one normal and one HDR. OnEnable runs UpdateParams,
 * which sets the vectors first, then copies combined curves into the channels, and last builds the
 * tables as 3D textures or, where those cannot be used, as flat 2D strips. FillTable computes the
 * colours for both layouts, which differ only in where an entry is stored. The results are global,
 * so the last SceneEntry to run UpdateParams decides what the shaders see.
 */
#include "SceneEntry.h"

#include <korel/render/Graphics.h>
#include <korel/render/Shader.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/Json.h>

#include <algorithm>
#include <vector>

namespace VarnelShading {

using namespace korel;

namespace {

constexpr int kLutSize = SceneEntry::kLutSize;
constexpr int kLutEntries = kLutSize * kLutSize * kLutSize;
constexpr float kLutLastEntry = float(kLutSize - 1);

const Color kWhite{1, 1, 1, 1};

// Each call makes a new curve. UpdateParams rewrites channel keys in place, so channels sharing
// one object would change together.
std::shared_ptr<AnimationCurve> CombinedDefaultCurve()
{
    return std::make_shared<AnimationCurve>(std::vector<Keyframe>{Keyframe(0, 0, 0, 0), Keyframe(1, 1, 0, 0)});
}

std::shared_ptr<AnimationCurve> StraightDefaultCurve()
{
    return std::make_shared<AnimationCurve>(std::vector<Keyframe>{Keyframe(0, 0, 0, 1), Keyframe(1, 1, 1, 0)});
}

// Curves may leave the 0 to 1 range between or at their keys: 1.2 becomes 1 and -0.1 becomes 0.
float ClampChannel(float v) { return v < 0.0f ? 0.0f : std::min(v, 1.0f); }

// Scales colour and weight by an eighth and ignores the colour's own alpha. White with weight
// 0.575 gives 0.071875 in all four components.
Vector4 Hint(Color c, float w)
{
    return {c.r * 0.125f * w, c.g * 0.125f * w, c.b * 0.125f * w, w * 0.125f};
}

// Evaluates the three curves for every entry, r outermost and b innermost, handing each colour to `put`.
template <class Put>
void FillTable(const AnimationCurve& red, const AnimationCurve& green, const AnimationCurve& blue, Put put)
{
    for (int r = 0; r < kLutSize; ++r)
        for (int g = 0; g < kLutSize; ++g)
            for (int b = 0; b < kLutSize; ++b) {
                // Dividing by kLutSize - 1 puts the first entry at exactly 0 and the last at
                // exactly 1, so both curve ends are sampled.
                float cr = ClampChannel(red.Evaluate(float(r) / kLutLastEntry));
                float cg = ClampChannel(green.Evaluate(float(g) / kLutLastEntry));
                float cb = ClampChannel(blue.Evaluate(float(b) / kLutLastEntry));
                put(r, g, b, Color(cr, cg, cb, 1.0f));
            }
}

template <class T>
void PrepareLut(T& tex)
{
    tex.hideFlags = HideFlags::DontSave;
    // Clamping keeps a lookup at one end of the table from blending with the opposite end.
    tex.SetWrapMode(TextureWrapMode::Clamp);
    tex.SetFilterMode(FilterMode::Bilinear);
}

void Build3D(Ref<Texture3D>& tex, std::vector<Color>& buffer, const AnimationCurve& red, const AnimationCurve& green,
             const AnimationCurve& blue)
{
    if (!tex.alive()) tex = New<Texture3D>(kLutSize, kLutSize, kLutSize, TextureFormat::ARGB32, false);
    PrepareLut(*tex);
    // Red varies fastest, then green, then blue: r = 2, g = 1, b = 0 lands at index 2 + kLutSize.
    // The loops run in another order, which is harmless because each index is written once.
    FillTable(red, green, blue, [&](int r, int g, int b, Color c) { buffer[size_t(r + kLutSize * g + kLutSize * kLutSize * b)] = c; });
    tex->SetPixels(buffer);
    tex->Apply();
}

void Build2D(Ref<Texture2D>& tex, const AnimationCurve& red, const AnimationCurve& green, const AnimationCurve& blue)
{
    // The cube is laid out as kLutSize square tiles side by side, one for each blue step. Entry r
    // = 2, g = 3, b = 1 goes to x = 2 + kLutSize, y = 3.
    if (!tex.alive()) tex = New<Texture2D>(kLutSize * kLutSize, kLutSize, TextureFormat::ARGB32, false, true);
    PrepareLut(*tex);
    FillTable(red, green, blue, [&](int r, int g, int b, Color c) { tex->SetPixel(r + kLutSize * b, g, c); });
    tex->Apply();
}

}  // namespace

SceneEntry::SceneEntry()
    : combinedChannels(CombinedDefaultCurve()),
      redChannel(StraightDefaultCurve()),
      greenChannel(StraightDefaultCurve()),
      blueChannel(StraightDefaultCurve()),
      combinedHDRChannels(CombinedDefaultCurve()),
      redHDRChannel(StraightDefaultCurve()),
      greenHDRChannel(StraightDefaultCurve()),
      blueHDRChannel(StraightDefaultCurve())
{
}

// Fields changed while the component stays enabled reach the shaders only through another call of
// UpdateParams.
void SceneEntry::OnEnable() { UpdateParams(); }

void SceneEntry::UpdateParams()
{
    Shader::SetGlobalVector("_FogColor", Vector4(fogColor.r, fogColor.g, fogColor.b, fogColor.a));
    Shader::SetGlobalVector("_FogColorHDR", Vector4(fogColor * fogHDRIntensity));
    // The HDR bloom scale is sent doubled in both vectors: a field value of 0.5 arrives as 1.
    Shader::SetGlobalVector("_BloomParams", Vector4(bloomThreshold, bloomScale, bloomThresholdHDR, bloomScaleHDR + bloomScaleHDR));
    Shader::SetGlobalVector("_HDRParams", Vector4(bloomThresholdHDR, bloomScaleHDR + bloomScaleHDR, exposure, 1));

    // This writes the fields themselves, so earlier hints and weights are replaced, and switching
    // enableBloomHints on later starts from these values.
    if (!enableBloomHints) {
        bloomHint0 = bloomHint1 = bloomHint2 = bloomHint3 = kWhite;
        bloomWeight0 = 0.225f;
        bloomWeight1 = 0.575f;
        bloomWeight2 = 1;
        bloomWeight3 = 1;
    }
    Shader::SetGlobalVector("bloomHint0", Hint(bloomHint0, bloomWeight0));
    Shader::SetGlobalVector("bloomHint1", Hint(bloomHint1, bloomWeight1));
    Shader::SetGlobalVector("bloomHint2", Hint(bloomHint2, bloomWeight2));
    Shader::SetGlobalVector("bloomHint3", Hint(bloomHint3, bloomWeight3));

    // A scene may store null for a curve. The vectors above are already set by then, while the
    // tables, their bindings and the keyword stay as they were. A combined curve is required only
    // when its flag is on.
    if (!redChannel || !greenChannel || !blueChannel || !redHDRChannel || !greenHDRChannel || !blueHDRChannel ||
        (combinedRGB && !combinedChannels) || (combinedHDRRGB && !combinedHDRChannels))
        return;

    // The keys are copied into the channel curves, which lose their own. Clearing combinedRGB
    // afterwards leaves the three channels equal.
    if (combinedRGB)
        for (auto* c : {&redChannel, &greenChannel, &blueChannel}) (*c)->SetKeys(combinedChannels->keys());
    if (combinedHDRRGB)
        for (auto* c : {&redHDRChannel, &greenHDRChannel, &blueHDRChannel}) (*c)->SetKeys(combinedHDRChannels->keys());

    if (SystemInfo::supports3DTextures() && SystemInfo::graphicsDeviceType() != GraphicsDeviceType::OpenGLES2) {
        Shader::EnableKeyword("LUT_3D");
        // One buffer serves both tables, since Build3D overwrites every entry before uploading it.
        std::vector<Color> buffer(kLutEntries);
        Build3D(colorLUT3D, buffer, *redChannel, *greenChannel, *blueChannel);
        Shader::SetGlobalTexture("colorLUT3D", colorLUT3D.get());
        // Each branch unbinds and drops the textures of the other layout, so the bound tables
        // agree with the LUT_3D keyword.
        Shader::SetGlobalTexture("colorLUT", nullptr);
        if (colorLUT.alive()) colorLUT.reset();
        Build3D(colorHDRLUT3D, buffer, *redHDRChannel, *greenHDRChannel, *blueHDRChannel);
        Shader::SetGlobalTexture("colorHDRLUT3D", colorHDRLUT3D.get());
        Shader::SetGlobalTexture("colorHDRLUT", nullptr);
        if (colorHDRLUT.alive()) colorHDRLUT.reset();
    } else {
        Shader::DisableKeyword("LUT_3D");
        Build2D(colorLUT, *redChannel, *greenChannel, *blueChannel);
        Shader::SetGlobalTexture("colorLUT", colorLUT.get());
        Shader::SetGlobalTexture("colorLUT3D", nullptr);
        if (colorLUT3D.alive()) colorLUT3D.reset();
        Build2D(colorHDRLUT, *redHDRChannel, *greenHDRChannel, *blueHDRChannel);
        Shader::SetGlobalTexture("colorHDRLUT", colorHDRLUT.get());
        Shader::SetGlobalTexture("colorHDRLUT3D", nullptr);
        if (colorHDRLUT3D.alive()) colorHDRLUT3D.reset();
    }
}

namespace {

// A curve field: a curve object, a bare key list, or null for none.
void ReadCurve(std::shared_ptr<AnimationCurve>& field, const nlohmann::json& j) { field = CurveFromJson(j); }

}  // namespace

// The member name doubles as the key in the scene data, so renaming a curve member also changes
// the key it is read from.
#define KOREL_SCENE_ENTRY_CURVE(name)                                                                     \
    f.Custom(#name, [](SceneEntry& e, const nlohmann::json& j, const SceneReadContext&) { ReadCurve(e.name, j); })

KOREL_REGISTER_COMPONENT(SceneEntry, "SceneEntry", [](auto& f) {
    f.Field("fogHeight", &SceneEntry::fogHeight);
    f.Field("fogDensity", &SceneEntry::fogDensity);
    f.Field("fogHeightFalloff", &SceneEntry::fogHeightFalloff);
    f.Field("fogMaxOpacity", &SceneEntry::fogMaxOpacity);
    f.Field("fogColor", &SceneEntry::fogColor);
    f.Field("fogHDRIntensity", &SceneEntry::fogHDRIntensity);
    f.Field("bloomThreshold", &SceneEntry::bloomThreshold);
    f.Field("bloomScale", &SceneEntry::bloomScale);
    f.Field("bloomThresholdHDR", &SceneEntry::bloomThresholdHDR);
    f.Field("bloomScaleHDR", &SceneEntry::bloomScaleHDR);
    f.Field("exposure", &SceneEntry::exposure);
    f.Field("enableBloomHints", &SceneEntry::enableBloomHints);
    f.Field("bloomHint0", &SceneEntry::bloomHint0);
    f.Field("bloomWeight0", &SceneEntry::bloomWeight0);
    f.Field("bloomHint1", &SceneEntry::bloomHint1);
    f.Field("bloomWeight1", &SceneEntry::bloomWeight1);
    f.Field("bloomHint2", &SceneEntry::bloomHint2);
    f.Field("bloomWeight2", &SceneEntry::bloomWeight2);
    f.Field("bloomHint3", &SceneEntry::bloomHint3);
    f.Field("bloomWeight3", &SceneEntry::bloomWeight3);
    f.Field("combinedRGB", &SceneEntry::combinedRGB);
    // Reading a combined curve leaves the channel curves alone; they take its keys only in
    // UpdateParams.
    KOREL_SCENE_ENTRY_CURVE(combinedChannels);
    KOREL_SCENE_ENTRY_CURVE(redChannel);
    KOREL_SCENE_ENTRY_CURVE(greenChannel);
    KOREL_SCENE_ENTRY_CURVE(blueChannel);
    f.Field("combinedHDRRGB", &SceneEntry::combinedHDRRGB);
    KOREL_SCENE_ENTRY_CURVE(combinedHDRChannels);
    KOREL_SCENE_ENTRY_CURVE(redHDRChannel);
    KOREL_SCENE_ENTRY_CURVE(greenHDRChannel);
    KOREL_SCENE_ENTRY_CURVE(blueHDRChannel);
});

}  // namespace VarnelShading
