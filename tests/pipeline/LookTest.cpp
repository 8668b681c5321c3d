// The scene's look as the pipeline's shaders draw it: one look value changed at a time, the screen read back.
#include "PipelineFixture.h"

#include <korel/scene/Scene.h>

#include <cmath>

using namespace korel;
using VarnelShading::RenderPipeline;
using VarnelShading::SceneEntry;

namespace {

class LookTest : public test::PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        Screen::Reset(480, 216);
        UseShaders({{"Flat.shader", test::kFlatShader}});
    }

    // A look that leaves colours as they are: straight channel curves, not combined.
    SceneEntry* Look()
    {
        GameObject* go = GameObject::Create("Scene Entry");
        go->SetActive(false);
        auto* e = go->AddComponent<SceneEntry>();
        e->combinedRGB = false;
        e->combinedHDRRGB = false;
        go->SetActive(true);
        return e;
    }
    RenderPipeline* Pipeline(bool hdr, bool bloom, bool highQuality)
    {
        return MakePipeline([&](RenderPipeline& r) {
            auto* cam = r.GetComponent<Camera>();
            cam->clearFlags = CameraClearFlags::SolidColor;
            cam->backgroundColor = {0, 0, 0, 1};
            r.resolution = RenderPipeline::Quality::VeryHigh;
            r.enableHDR = hdr;
            r.enableBloom = bloom;
            r.highQuality = highQuality;
        });
    }
    // The frame after the look's values changed.
    void Apply(SceneEntry& look, const std::function<void(SceneEntry&)>& change)
    {
        change(look);
        look.UpdateParams();
        RunFrames(1);
    }
    static Color At(int x, int y) { return ScreenTarget::ReadPixel(x, y); }
    static Color Centre() { return At(Screen::width() / 2, Screen::height() / 2); }
    // Five pixels beside a bright square of about 22 pixels in the middle of the screen: only bloom lights it.
    static Color Halo() { return At(Screen::width() / 2 + 16, Screen::height() / 2); }
    void BrightSquare(Color c) { MeshObject("bright", {0, 0, 10}, {1.2f, 1.2f, 1}, Flat(c)); }

    // The demo's tone curve, as the final merge applies it to HDR colour.
    static float ToneMap(float x)
    {
        return std::clamp((x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f), 0.0f, 1.0f);
    }
};

constexpr float kNone = 1.0f / 255.0f;  // below one step of the screen's 8 bits

// Plain rendering blooms what is brighter than the plain threshold, HDR rendering what is brighter than the HDR
// threshold; each scale sets how much of the bloom is added, in its own rendering only.
TEST_F(LookTest, BloomFollowsTheThresholdAndTheScaleOfItsRendering)
{
    struct Case {
        const char* name;
        bool hdr;
        float threshold, scale, thresholdHDR, scaleHDR;
        bool halo;
    };
    const Case cases[] = {
        {"plain, below the threshold", false, 0.9f, 1, 0, 1, false},
        {"plain, above the threshold", false, 0.3f, 1, 100, 0, true},
        {"plain, scale 0", false, 0.3f, 0, 0, 1, false},
        {"HDR, below the threshold", true, 0, 1, 3.5f, 1, false},
        {"HDR, above the threshold", true, 100, 0, 1, 1, true},
        {"HDR, scale 0", true, 0, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneEntry* look = Look();
        RenderPipeline* p = Pipeline(c.hdr, true, false);
        BrightSquare(c.hdr ? Color(3, 3, 3, 1) : Color(0.8f, 0.8f, 0.8f, 1));
        Apply(*look, [&](SceneEntry& e) {
            e.bloomThreshold = c.threshold;
            e.bloomScale = c.scale;
            e.bloomThresholdHDR = c.thresholdHDR;
            e.bloomScaleHDR = c.scaleHDR;
        });
        float halo = Halo().r;
        if (c.halo) {
            EXPECT_GT(halo, 8 * kNone);
            // The bloom added is proportional to the scale: a quarter of it, a quarter of the light.
            Apply(*look, [&](SceneEntry& e) { (c.hdr ? e.bloomScaleHDR : e.bloomScale) = 0.25f; });
            float quarter = Halo().r;
            if (!c.hdr) { EXPECT_NEAR(quarter, halo / 4, halo * 0.1f + kNone); }
            EXPECT_LT(quarter, halo * 0.6f);
            EXPECT_GT(quarter, kNone);
        } else {
            EXPECT_LT(halo, kNone);
        }
        EXPECT_GT(Centre().r, 0.7f) << "the square itself";
        Destroy(p->gameObject());
        for (GameObject* go : SceneManager::GetActiveScene().GetAllGameObjects()) Destroy(go);
        RunFrames(1);
    }
}

// With the hints on, each bloom hint tints and weighs its part of the bloom: the four-level and the
// five-level chain alike.
TEST_F(LookTest, EachBloomHintTintsAndWeighsItsPartOfTheBloom)
{
    for (bool highQuality : {false, true}) {
        SCOPED_TRACE(highQuality ? "five levels" : "three passes");
        SceneEntry* look = Look();
        RenderPipeline* p = Pipeline(false, true, highQuality);
        BrightSquare({0.9f, 0.9f, 0.9f, 1});
        const auto only = [](int hint, Color tint) {
            return [hint, tint](SceneEntry& e) {
                e.enableBloomHints = true;
                e.bloomThreshold = 0.3f;
                e.bloomScale = 1;
                Color* tints[] = {&e.bloomHint0, &e.bloomHint1, &e.bloomHint2, &e.bloomHint3};
                float* weights[] = {&e.bloomWeight0, &e.bloomWeight1, &e.bloomWeight2, &e.bloomWeight3};
                for (int i = 0; i < 4; ++i) {
                    *tints[i] = i == hint ? tint : Color(1, 1, 1, 1);
                    *weights[i] = i == hint ? 2.0f : 0.0f;
                }
            };
        };
        Apply(*look, only(-1, {}));
        Color none = Halo();
        EXPECT_LT(std::max({none.r, none.g, none.b}), kNone) << "every weight 0: no bloom";
        for (int hint = 0; hint < 4; ++hint) {
            SCOPED_TRACE("hint " + std::to_string(hint));
            Apply(*look, only(hint, {0, 1, 0, 1}));
            Color green = Halo();
            EXPECT_GT(green.g, 4 * kNone);
            EXPECT_LT(green.r, kNone) << "the tint keeps only green";
            EXPECT_LT(green.b, kNone);
            Apply(*look, only(hint, {1, 0, 1, 1}));
            Color magenta = Halo();
            EXPECT_LT(magenta.g, kNone);
            EXPECT_GT(magenta.r, 4 * kNone);
            EXPECT_NEAR(magenta.r, green.g, kNone * 2);
        }
        Destroy(p->gameObject());
        for (GameObject* go : SceneManager::GetActiveScene().GetAllGameObjects()) Destroy(go);
        RunFrames(1);
    }
}

// HDR colour is multiplied by the exposure before the tone curve.
TEST_F(LookTest, ExposureScalesHdrColourBeforeTheToneCurve)
{
    SceneEntry* look = Look();
    Pipeline(true, false, false);
    MeshObject("grey", {0, 0, 5}, {50, 50, 1}, Flat({0.3f, 0.2f, 0.1f, 1}));
    for (float exposure : {0.0f, 0.5f, 1.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE(exposure);
        Apply(*look, [&](SceneEntry& e) {
            e.exposure = exposure;
            e.bloomScaleHDR = 0;  // HDR always blooms; here without adding any
        });
        Color px = Centre();
        EXPECT_NEAR(px.r, ToneMap(0.3f * exposure), 0.01f);
        EXPECT_NEAR(px.g, ToneMap(0.2f * exposure), 0.01f);
        EXPECT_NEAR(px.b, ToneMap(0.1f * exposure), 0.01f);
    }
}

// The look-up volume and the look-up strip grade alike: the same curves give the same colours in either form,
// between the table's entries too, in plain and in HDR rendering.
TEST_F(LookTest, GradingVolumeAndStripGiveTheSameColours)
{
    const Color patches[] = {{0.1f, 0.5f, 0.9f, 1}, {0.5f, 0.25f, 0.53f, 1}, {0.9f, 0.8f, 0.2f, 1}, {0.33f, 0.66f, 0.47f, 1}};
    const float xs[] = {-4.5f, -1.5f, 1.5f, 4.5f};
    using Curve = std::shared_ptr<AnimationCurve>;
    const Curve ease = std::make_shared<AnimationCurve>(AnimationCurve::EaseInOut(0, 0, 1, 1));
    const Curve lift = std::make_shared<AnimationCurve>(std::vector<Keyframe>{{0, 0, 0, 2}, {0.5f, 0.8f, 1, 1}, {1, 1, 0.2f, 0}});
    const Curve invert = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 1, 1, 0));
    // Red, green and blue: other curves for HDR rendering, so that each rendering must read its own table.
    const Curve plainCurves[] = {ease, lift, invert}, hdrCurves[] = {invert, ease, lift};
    for (bool hdr : {false, true}) {
        SCOPED_TRACE(hdr ? "HDR" : "plain");
        SceneEntry* look = Look();
        RenderPipeline* p = Pipeline(hdr, false, false);
        Camera* cam = p->GetComponent<Camera>();
        std::vector<std::pair<int, int>> at;
        for (int i = 0; i < 4; ++i) {
            MeshObject("patch", {xs[i], 0, 5}, {2.5f, 2.5f, 1}, Flat(patches[i]));
            Vector4 clip = cam->projectionMatrix() * (cam->worldToCameraMatrix() * Vector4(xs[i], 0, 5, 1));
            at.emplace_back(int((clip.x / clip.w * 0.5f + 0.5f) * float(Screen::width())), Screen::height() / 2);
        }
        const auto grade = [&](SceneEntry& e) {
            e.redChannel = plainCurves[0];
            e.greenChannel = plainCurves[1];
            e.blueChannel = plainCurves[2];
            e.redHDRChannel = hdrCurves[0];
            e.greenHDRChannel = hdrCurves[1];
            e.blueHDRChannel = hdrCurves[2];
            e.bloomScaleHDR = 0;
        };
        const Curve* curves = hdr ? hdrCurves : plainCurves;
        std::vector<Color> volume, strip;
        Apply(*look, grade);
        ASSERT_TRUE(Shader::IsKeywordEnabled("LUT_3D"));
        for (auto [x, y] : at) volume.push_back(At(x, y));
        GraphicsSettings::SetNo3DTextures(true);
        Apply(*look, grade);
        ASSERT_FALSE(Shader::IsKeywordEnabled("LUT_3D"));
        for (auto [x, y] : at) strip.push_back(At(x, y));
        GraphicsSettings::SetNo3DTextures(false);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("patch " + std::to_string(i));
            EXPECT_TRUE(test::ColorNear(strip[size_t(i)], volume[size_t(i)], 0.015f));
            // Graded as the curves say (the HDR image tone mapped first), within the table's steps.
            Color in = patches[i];
            if (hdr) in = {ToneMap(in.r), ToneMap(in.g), ToneMap(in.b), 1};
            Color want(std::clamp(curves[0]->Evaluate(in.r), 0.0f, 1.0f), std::clamp(curves[1]->Evaluate(in.g), 0.0f, 1.0f),
                       std::clamp(curves[2]->Evaluate(in.b), 0.0f, 1.0f), 1);
            EXPECT_TRUE(test::ColorNear(volume[size_t(i)], want, 0.04f));
        }
        Destroy(p->gameObject());
        for (GameObject* go : SceneManager::GetActiveScene().GetAllGameObjects()) Destroy(go);
        RunFrames(1);
    }
}

}  // namespace
