// The main camera's layer: its image hook, its pictures under each quality and resolution, BlitLastState, and
// the additive float parameter.
#include "PostProcessFixture.h"

namespace pp_test {
namespace {

class MainCameraLayerTest : public PostProcessTest {};

// Source and destination are 0.8 apart in red and in green, far beyond the tolerance, so one pixel
// tells whether a copy took place.
const Color kSrc{0.1f, 0.9f, 0.1f, 1};
const Color kDst{0.9f, 0.1f, 0.1f, 1};

TEST_F(MainCameraLayerTest, ImageHook)
{
    // Nothing leaves both the active target and the pixels alone, ActivateOnly binds the
    // destination but keeps its pixels, and Copy does both. In the table, no multisampling means
    // Nothing. With multisampling the hook copies, unless the final blit is on and the effective
    // scale is full. A scale of 0.5 counts only if the camera allows dynamic resolution.
    enum class Expect { Nothing, ActivateOnly, Copy };
    struct Case {
        const char* name;
        int antiAliasing;
        bool finalBlit;
        bool dynamicResolution;
        float scale;
        Expect expect;
    } cases[] = {
        {"no multisampling", 0, true, false, 1, Expect::Nothing},
        {"multisampling, final blit, full scale", 4, true, false, 1, Expect::ActivateOnly},
        {"multisampling, final blit, dynamic resolution at full scale", 4, true, true, 1, Expect::ActivateOnly},
        {"multisampling, final blit, dynamic resolution below full scale", 4, true, true, 0.5f, Expect::Copy},
        {"multisampling, scale below full but the camera does not allow it", 4, true, false, 0.5f, Expect::ActivateOnly},
        {"multisampling, no final blit", 4, false, false, 1, Expect::Copy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera* cam = MakeCamera("Cam", nullptr, Color::black());
        cam->allowDynamicResolution = c.dynamicResolution;
        auto* layer = AddLayer<PostProcessLayerForMainCamera>(cam);
        layer->finalBlitToCameraTarget = c.finalBlit;
        QualitySettings::SetAntiAliasing(c.antiAliasing);
        ScalableBufferManager::ResizeBuffers(c.scale, c.scale);
        auto src = Target(16, 16), dst = Target(16, 16);
        Fill(src.get(), kSrc);
        Fill(dst.get(), kDst);
        // Starts with no active target, so finding dst active afterwards can only be the hook's
        // doing.
        Graphics::SetRenderTarget(nullptr);
        // The hook is called directly and no frame is run, so the pixels show the work of the hook
        // alone.
        layer->OnRenderImage(src.get(), dst.get());
        EXPECT_EQ(RenderTexture::active() == dst.get(), c.expect != Expect::Nothing);
        EXPECT_RGB(dst->ReadPixel(8, 8), c.expect == Expect::Copy ? kSrc : kDst, 1.5f / 255.0f);
        Restart();
    }
}

// The camera's picture arrives, vignetted, in every way the layer can end its frame.
TEST_F(MainCameraLayerTest, PictureUnderEachQualityAndScale)
{
    // The rows vary what decides how the frame ends, while the expected picture stays the same for
    // all of them.
    struct Case {
        const char* name;
        int antiAliasing;
        bool finalBlit;
        bool dynamicResolution;
        float scale;
    } cases[] = {
        {"no multisampling, final blit", 0, true, false, 1},
        {"multisampling, final blit", 4, true, false, 1},
        {"multisampling, no final blit", 4, false, false, 1},
        {"multisampling, final blit, half-scale dynamic resolution", 4, true, true, 0.5f},
    };
    const Color grey{0.6f, 0.6f, 0.6f, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rt = Target(64, 32);
        Camera* cam = MakeCamera("Cam", rt.get(), grey);
        cam->allowDynamicResolution = c.dynamicResolution;
        auto* layer = AddLayer<PostProcessLayerForMainCamera>(cam);
        layer->finalBlitToCameraTarget = c.finalBlit;
        QualitySettings::SetAntiAliasing(c.antiAliasing);
        ScalableBufferManager::ResizeBuffers(c.scale, c.scale);
        GlobalVolume(VignetteProfile(0.5f, 0.4f));
        RunFrames(1);
        // Near the centre the factor is about 0.999, so the grey arrives within tolerance. This
        // catches a frame that is black all over, which the corner check alone would accept.
        EXPECT_RGB(rt->ReadPixel(32, 16), grey, 2.0f / 255.0f);
        // With intensity 0.5 the squared distances at the corner add up to about 1.07, so the
        // factor is clamped to 0.
        EXPECT_LT(rt->ReadPixel(0, 0).g, 0.3f);
        Restart();
    }
}

TEST_F(MainCameraLayerTest, BlitLastStateAppliesTheLastFrameSettings)
{
    auto rt = Target(64, 32);
    Camera* cam = MakeCamera("Cam", rt.get(), Color::black());
    auto* layer = AddLayer<PostProcessLayerForMainCamera>(cam);
    layer->finalBlitToCameraTarget = true;
    auto src = Target(64, 32), dst = Target(64, 32);
    Fill(src.get(), Color::white());
    Fill(dst.get(), kDst);

    // Before a frame there is nothing to apply.
    layer->BlitLastState(src.get(), dst.get());
    // Called too early, the method logs a message that contains its name and leaves the
    // destination as it was.
    EXPECT_TRUE(log->ContainsPart("BlitLastState"));
    EXPECT_RGB(dst->ReadPixel(0, 0), kDst, 1.5f / 255.0f);

    GlobalVolume(VignetteProfile(0.5f, 0.4f));
    RunFrames(1);
    // The white source was no part of the frame, so a vignette on it can only come from the
    // settings that the frame left in the layer.
    layer->BlitLastState(src.get(), dst.get());
    EXPECT_RGB(dst->ReadPixel(32, 16), Color::white(), 2.0f / 255.0f);
    // For these values the factor at the corner is 0, so black is expected there, while the centre
    // above stays white.
    float f = VignetteFactor(0, 0, 64, 32, 0.5f, 0.4f);
    EXPECT_RGB(dst->ReadPixel(0, 0), Color(f, f, f), 2.5f / 255.0f);
}

// The additive parameter gives from + to * t, the plain one from + (to - from) * t. For 1, 0.5 and
// t = 0.5 that is 1.25 against 0.75. At t = 0 both return from.
TEST_F(MainCameraLayerTest, AddFloatParameterAddsByWeight)
{
    struct Case {
        float from, to, t, added, blended;
    } cases[] = {{1.0f, 0.5f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.5f, 1.0f, 1.5f, 0.5f}, {1.0f, 0.5f, 0.5f, 1.25f, 0.75f}};
    for (const auto& c : cases) {
        AddFloatParameter add;
        add.Interp(c.from, c.to, c.t);
        EXPECT_FLOAT_EQ(add.value, c.added) << c.t;
        FloatParameter plain;
        plain.Interp(c.from, c.to, c.t);
        EXPECT_FLOAT_EQ(plain.value, c.blended) << c.t;
    }
}

// An effect of the tests with an additive parameter, to see volumes add to it.
class Additive final : public PostProcessEffectSettings {
public:
    // Members are initialised before the constructor's body, so amount already has its default
    // when it is registered.
    Additive() { AddParameter("amount", amount); }
    // The default of 1 is the base that the volumes add to.
    AddFloatParameter amount{1.0f};
};
class AdditiveRenderer : public PostProcessEffectRendererT<Additive> {
public:
    // Draws nothing: the test looks at the blended settings and not at a picture.
    void Render(PostProcessRenderContext&) override {}
};
// Declared at namespace scope, so it is constructed before the tests run and the stack knows the
// effect from the first frame.
const PostProcessDeclaration<Additive, AdditiveRenderer> s_additive("Additive", PostProcessEvent::BeforeStack, "Test/Additive");

TEST_F(MainCameraLayerTest, VolumesAddToAnAdditiveParameterByWeight)
{
    // Expected is 1 + weightA * 0.5 + weightB * 0.25. For weights of 0.5 and 0.5 that is 1 + 0.25
    // + 0.125 = 1.375. A weight of 0 adds nothing.
    struct Case {
        float weightA, weightB, expected;
    } cases[] = {{0, 0, 1.0f}, {1, 0, 1.5f}, {0.5f, 0, 1.25f}, {1, 1, 1.75f}, {0.5f, 0.5f, 1.375f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.weightA) + ", " + std::to_string(c.weightB));
        auto rt = Target(16, 16);
        auto* layer = AddLayer(MakeCamera("Cam", rt.get(), Color::black()));
        // Both volumes have priority 0. Because the amounts are summed, the result does not depend
        // on which one is blended first.
        for (auto [weight, amount] : {std::pair{c.weightA, 0.5f}, std::pair{c.weightB, 0.25f}}) {
            auto profile = New<PostProcessProfile>();
            profile->AddSettings<Additive>()->amount.Override(amount);
            GlobalVolume(profile, 0, weight);
        }
        RunFrames(1);
        // Reads the layer's own blended settings, which are filled while the frame runs. The
        // profiles keep their 0.5 and 0.25.
        EXPECT_FLOAT_EQ(layer->GetSettings<Additive>()->amount.value, c.expected);
        Restart();
    }
}

}  // namespace
}  // namespace pp_test
