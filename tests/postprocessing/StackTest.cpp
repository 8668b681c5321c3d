// The stack itself: volume blending, the NaN copy, the built-in effects' pixels, the layer on screen cameras.
#include "PostProcessFixture.h"

namespace pp_test {
namespace {

class StackTest : public PostProcessTest {};

struct BlendCase {
    const char* name;
    float priorityA, weightA, intensityA;
    float priorityB, weightB, intensityB;
    float expected;
};

// Volumes apply lowest priority first, each blending towards its value by its weight.
TEST_F(StackTest, TwoGlobalVolumesBlendInPriorityOrder)
{
    // The blend starts from the default intensity 0. B over A: A at full weight gives 0.2, then B
    // goes half way to 0.6, which is 0.4. A over B: B comes first and gives 0.3, then A at full
    // weight replaces it with 0.2. Both half: 0 becomes 0.2, then 0.2 + 0.5 * (0.8 - 0.2) = 0.5.
    const BlendCase cases[] = {
        {"B over A", 0, 1.0f, 0.2f, 1, 0.5f, 0.6f, 0.4f},
        {"A over B", 1, 1.0f, 0.2f, 0, 0.5f, 0.6f, 0.2f},
        {"B weightless", 0, 1.0f, 0.2f, 1, 0.0f, 0.6f, 0.2f},
        {"both half", 0, 0.5f, 0.4f, 1, 0.5f, 0.8f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rt = Target();
        Camera* cam = MakeCamera("Cam", rt.get(), Color::black());
        auto* layer = AddLayer(cam);
        GlobalVolume(VignetteProfile(c.intensityA), c.priorityA, c.weightA, 0, "A");
        GlobalVolume(VignetteProfile(c.intensityB), c.priorityB, c.weightB, 0, "B");
        RunFrames(1);
        EXPECT_NEAR(layer->GetSettings<Vignette>()->intensity.value, c.expected, 1e-5f);
        // The volumes are global, so any that outlived their case would blend into the next one.
        Restart();
    }
}

struct LocalCase {
    const char* name;
    Vector3 trigger;
    float blendDistance;
    // A bit per layer; -1 sets every bit and so admits all layers.
    int volumeLayerMask;
    float expected;
};

// A box volume of size 2 at the origin with intensity 1 over the default 0.
TEST_F(StackTest, LocalVolumeReachesByBoxAndBlendDistance)
{
    // The box reaches from -1 to 1 on each axis. At x = 2 the camera is 1 unit outside it, a
    // quarter of the blend distance 4, so the weight is 1 - 1/4 = 0.75; at x = 6 it is 5 units
    // away and the weight is 0. In the last row the camera sits in the box, so only the mask can
    // turn the volume off.
    const LocalCase cases[] = {
        {"inside", {0.5f, 0, 0}, 0, -1, 1.0f},
        {"outside, no blend distance", {3, 0, 0}, 0, -1, 0.0f},
        {"a quarter into the blend distance", {2, 0, 0}, 4, -1, 0.75f},
        {"beyond the blend distance", {6, 0, 0}, 4, -1, 0.0f},
        {"volume's layer not in the mask", {0, 0, 0}, 0, 1 << 3, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rt = Target();
        Camera* cam = MakeCamera("Cam", rt.get(), Color::black());
        cam->transform()->SetPosition(c.trigger);
        auto* layer = AddLayer(cam, std::function<void(PostProcessLayer&)>([&](PostProcessLayer& l) { l.volumeLayer = c.volumeLayerMask; }));
        auto* v = GlobalVolume(VignetteProfile(1.0f));
        v->isGlobal = false;
        v->transform()->SetLocalScale({2, 2, 2});
        v->blendDistance = c.blendDistance;
        RunFrames(1);
        EXPECT_NEAR(layer->GetSettings<Vignette>()->intensity.value, c.expected, 1e-4f);
        Restart();
    }
}

// The vignette darkens towards the edges by the shader's formula and leaves the centre alone.
TEST_F(StackTest, VignettePixels)
{
    const Color grey{0.6f, 0.6f, 0.6f, 1};
    // The size must match the 64 and 32 passed to VignetteFactor below.
    auto rt = Target(64, 32);
    Camera* cam = MakeCamera("Cam", rt.get(), grey);
    AddLayer(cam);
    GlobalVolume(VignetteProfile(0.5f, 0.4f, {0.2f, 0, 0, 1}));
    RunFrames(1);
    struct Px {
        int x, y;
    };
    for (Px p : {Px{32, 16}, Px{0, 0}, Px{63, 31}, Px{10, 16}, Px{32, 2}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        float f = VignetteFactor(p.x, p.y, 64, 32, 0.5f, 0.4f);
        // The factor fades from the vignette colour (0) to no change (1) and multiplies the grey.
        // With f = 0.5, red is 0.6 * (0.2 + 0.8 * 0.5) = 0.36 while green and blue are 0.3.
        Color expected{0.6f * (0.2f + (1 - 0.2f) * f), 0.6f * f, 0.6f * f};
        EXPECT_RGB(rt->ReadPixel(p.x, p.y), expected, 2.5f / 255.0f);
    }
    EXPECT_LT(rt->ReadPixel(0, 0).g, 0.3f);  // the corner is visibly darker
}

struct AdjustCase {
    const char* name;
    float exposure, contrast, saturation;
    Color filter;
    Color expected;
};

// The clear colour is the source image, so every pixel is alike and one reading is enough. Each
// row after the first changes one setting and leaves the others neutral.
TEST_F(StackTest, ColorAdjustmentPixels)
{
    // A source of (0.2, 0.4, 0.3); luma 0.2126 * 0.2 + 0.7152 * 0.4 + 0.0722 * 0.3.
    const Color src{0.2f, 0.4f, 0.3f, 1};
    const float luma = 0.2126f * 0.2f + 0.7152f * 0.4f + 0.0722f * 0.3f;
    // Exposure multiplies by 2 to the power of its value. Contrast +50 scales the distance from
    // 0.5 by 1.5: 0.2 becomes 0.5 - 0.3 * 1.5 = 0.05. Saturation -100 leaves only the luma, about
    // 0.35, in all channels. The filter multiplies channel by channel, so blue is 0.3 * 0.5 =
    // 0.15.
    const AdjustCase cases[] = {
        {"nothing changed", 0, 0, 0, Color::white(), src},
        {"one stop brighter", 1, 0, 0, Color::white(), {0.4f, 0.8f, 0.6f}},
        {"contrast +50", 0, 50, 0, Color::white(), {0.05f, 0.35f, 0.2f}},
        {"no saturation", 0, 0, -100, Color::white(), {luma, luma, luma}},
        {"red filter", 0, 0, 0, {1, 0, 0.5f, 1}, {0.2f, 0, 0.15f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rt = Target(16, 16);
        Camera* cam = MakeCamera("Cam", rt.get(), src);
        AddLayer(cam);
        auto profile = New<PostProcessProfile>();
        auto* a = profile->AddSettings<ColorAdjustments>();
        a->enabled.Override(true);
        a->postExposure.Override(c.exposure);
        a->contrast.Override(c.contrast);
        a->saturation.Override(c.saturation);
        a->colorFilter.Override(c.filter);
        GlobalVolume(profile);
        RunFrames(1);
        EXPECT_RGB(rt->ReadPixel(8, 8), c.expected, 2.0f / 255.0f);
        Restart();
    }
}

struct NaNCase {
    const char* name;
    bool stopNaN;
    bool mainCameraLayer;
    bool expectClean;
};

// A quad writing NaN and infinity into an HDR image: the forced first copy replaces them with 0.
TEST_F(StackTest, NaNCopy)
{
    const NaNCase cases[] = {
        {"base layer, stop on", true, false, true},
        {"base layer, stop off", false, false, false},
        {"main-camera layer, stop on", true, true, true},
        {"main-camera layer, stop off", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Red is 0 / 0, which is NaN, and green is 1 / 0, which is infinity. Dividing by a uniform
        // keeps the shader compiler from folding the result in advance. Blue stays 0.5 to show
        // that the quad was drawn.
        auto shader = Shader::FromSource("@shader Test/Bad\n@ztest Always\n@zwrite Off\n@cull Off\n@common\nuniform float _Zero;\n"
                                         "@pass\n@vertex\nvoid main() { gl_Position = korel_MatrixMVP * korel_Vertex; }\n"
                                         "@fragment\nvoid main() { korel_FragColor = vec4(_Zero / _Zero, 1.0 / _Zero, 0.5, 1.0); }\n",
                                         "bad");
        // Half floats can hold NaN and infinity; an 8-bit target would turn them into ordinary
        // numbers and hide the difference.
        auto rt = Target(32, 32, RenderTextureFormat::ARGBHalf);
        Camera* cam = MakeCamera("Cam", rt.get(), Color::black());
        cam->allowHDR = true;
        QualitySettings::SetAntiAliasing(4);
        auto stop = [&](PostProcessLayer& l) {
            l.stopNaNPropagation = c.stopNaN;
            l.finalBlitToCameraTarget = true;
        };
        if (c.mainCameraLayer)
            AddLayer<PostProcessLayerForMainCamera>(cam, std::function<void(PostProcessLayerForMainCamera&)>(stop));
        else
            AddLayer(cam, std::function<void(PostProcessLayer&)>(stop));
        auto mat = New<Material>(shader);
        mat->SetFloat("_Zero", 0.0f);
        MeshObject("Quad", {0, 0, 0}, {30, 30, 1}, mat);
        RunFrames(1);
        Color px = rt->ReadPixel(16, 16);
        // The left side is true if red or green is still not finite, and that must be so exactly
        // when no clean image is expected. The rows with the stop off thus prove that the shader
        // really produces bad values.
        EXPECT_EQ(!std::isfinite(px.r) || !std::isfinite(px.g), !c.expectClean) << Str(px);
        // The replacement works per channel: the bad red and green become 0 while blue keeps its
        // 0.5.
        if (c.expectClean) { EXPECT_RGB(px, Color(0, 0, 0.5f), 1e-3f); }
        Restart();
    }
}

// The main camera's layer works on the camera's image itself unless the NaN rule forces the copy.
TEST_F(StackTest, InitialCopyOnlyWhereNeeded)
{
    struct Case {
        const char* name;
        bool mainCameraLayer;
        // The HDR row leaves stopNaNPropagation at the layer's default, and still expects the
        // copy.
        bool hdr;
        bool expectCopy;
    } cases[] = {
        {"base layer", false, false, true},
        {"main-camera layer", true, false, false},
        {"main-camera layer on an HDR image", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rt = Target();
        Camera* cam = MakeCamera("Cam", rt.get(), {0.3f, 0.5f, 0.7f, 1});
        cam->allowHDR = c.hdr;
        PostProcessLayer* layer = c.mainCameraLayer ? static_cast<PostProcessLayer*>(AddLayer<PostProcessLayerForMainCamera>(cam))
                                                    : AddLayer(cam);
        layer->finalBlitToCameraTarget = true;
        QualitySettings::SetAntiAliasing(2);
        RunFrames(1);
        const auto& source = layer->currentContext()->source;
        // A NameID source is a temporary texture looked up by property id, meaning that the copy
        // was made; otherwise the source is still the camera's image.
        EXPECT_EQ(source.kind == RenderTargetIdentifier::Kind::NameID, c.expectCopy);
        // Either way the picture arrives.
        EXPECT_RGB(rt->ReadPixel(10, 10), Color(0.3f, 0.5f, 0.7f), 2.0f / 255.0f);
        Restart();
    }
}

// A camera drawing to the screen: the base layer has it render into a texture the passes read; the main-camera
// layer's last pass writes the screen itself.
TEST_F(StackTest, LayersOnScreenCameras)
{
    struct Case {
        const char* name;
        bool mainCameraLayer;
        int antiAliasing;
    } cases[] = {{"base layer", false, 0}, {"main-camera layer", true, 0}, {"main-camera layer, multisampled", true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen has to be the size given to VignetteFactor below.
        Screen::Reset(64, 32);
        QualitySettings::SetAntiAliasing(c.antiAliasing);
        Camera* cam = MakeCamera("Cam", nullptr, {0.6f, 0.6f, 0.6f, 1});
        if (c.mainCameraLayer)
            AddLayer<PostProcessLayerForMainCamera>(cam)->finalBlitToCameraTarget = true;
        else
            AddLayer(cam);
        GlobalVolume(VignetteProfile(0.5f, 0.4f));
        RunFrames(1);
        EXPECT_RGB(ScreenTarget::ReadPixel(32, 16), Color(0.6f, 0.6f, 0.6f), 2.0f / 255.0f);
        float f = VignetteFactor(0, 0, 64, 32, 0.5f, 0.4f);
        EXPECT_RGB(ScreenTarget::ReadPixel(0, 0), Color(0.6f * f, 0.6f * f, 0.6f * f), 2.5f / 255.0f);
        Restart();
    }
}

// Sees the image a camera hands to its image hooks.
class ImageProbe : public Component {
public:
    // Having an image hook makes the camera render into an intermediate image, which arrives as
    // src.
    bool HasRenderImageHook() const override { return true; }
    void OnRenderImage(RenderTexture* src, RenderTexture* dst) override
    {
        samples = src->antiAliasing();
        width = src->width();
        height = src->height();
        Graphics::Blit(src, dst);
    }
    // Zeros match no row, so a hook that was not called fails the test.
    int samples = 0, width = 0, height = 0;
};

// The quality level's multisampling and the dynamic-resolution scale reach the camera's intermediate image.
TEST_F(StackTest, QualityAndScaleShapeTheCameraImage)
{
    // A request of 0 samples reads back as 1, one sample per pixel. Scale 0.5 turns 64 by 32 into
    // 32 by 16, but only if the camera allows it.
    struct Case {
        const char* name;
        int antiAliasing;
        bool allowMSAA, allowDynamicResolution;
        float scale;
        int samples, width, height;
    } cases[] = {
        {"no multisampling", 0, true, false, 1, 1, 64, 32},
        {"four samples", 4, true, false, 1, 4, 64, 32},
        {"four samples, the camera refuses", 4, false, false, 1, 1, 64, 32},
        {"half scale", 0, true, true, 0.5f, 1, 32, 16},
        {"half scale, the camera refuses", 0, true, false, 0.5f, 1, 64, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rt = Target(64, 32);
        Camera* cam = MakeCamera("Cam", rt.get(), {0.2f, 0.4f, 0.6f, 1});
        cam->allowMSAA = c.allowMSAA;
        cam->allowDynamicResolution = c.allowDynamicResolution;
        auto* probe = cam->gameObject()->AddComponent<ImageProbe>();
        QualitySettings::SetAntiAliasing(c.antiAliasing);
        ScalableBufferManager::ResizeBuffers(c.scale, c.scale);
        RunFrames(1);
        // The hardware may offer fewer samples than asked for; with a limit of 2, the row for 4
        // expects 2.
        EXPECT_EQ(probe->samples, std::min(c.samples, SystemInfo::maxRenderTextureSamples()));
        EXPECT_EQ(probe->width, c.width);
        EXPECT_EQ(probe->height, c.height);
        // The point (40, 20) lies outside a 32 by 16 image, so at half scale it is right only if
        // the hook's blit stretched the image over the whole target.
        EXPECT_RGB(rt->ReadPixel(40, 20), Color(0.2f, 0.4f, 0.6f), 2.0f / 255.0f);
        Restart();
    }
}

// Intermediates come from the pool: steady frames make no new render textures.
TEST_F(StackTest, SteadyFramesAllocateNothing)
{
    auto rt = Target();
    Camera* cam = MakeCamera("Cam", rt.get(), Color::black());
    AddLayer(cam);
    GlobalVolume(VignetteProfile(0.5f));
    // The first frames fill the pool; counting starts once it has what a frame needs.
    RunFrames(3);
    int pool = RenderTexture::PoolSize();
    size_t objects = ObjectStore::Count();
    RunFrames(20);
    EXPECT_EQ(RenderTexture::PoolSize(), pool);
    // One object left behind per frame would raise this count by 20.
    EXPECT_EQ(ObjectStore::Count(), objects);
}

}  // namespace
}  // namespace pp_test
