/*
 * Checks what a SceneEntry publishes to the global shader state: fog, bloom and exposure vectors,
 * and two 16×16×16 colour tables sampled from its curves. Enabling the component or calling
 * UpdateParams() runs the same publishing path, in which the vectors come first, then the curves,
 * then the textures. The tables are volumes or, where 3D textures are off, flat strips, and the
 * LUT_3D keyword tells shaders which form is in use. Tests build an entry through MakeEntry, then
 * read back global shader values and the component's textures through the inspector. Global state
 * outlives an entry, so the order of entries and updates within a test matters.
 */
#include "PipelineFixture.h"

#include <korel/scene/Scene.h>

using namespace korel;
using VarnelShading::SceneEntry;
using Inspector = VarnelShading::SceneEntryInspector;

namespace {

// The helpers compare against global shader values, not fields of the entry, so an expectation
// sees whatever entry published last. Tests with several entries depend on that order.
class SceneEntryTest : public test::PipelineTest {
protected:
    // An entry whose fields are set before it is enabled.
    SceneEntry* MakeEntry(const std::function<void(SceneEntry&)>& configure = {})
    {
        // The object is made inactive so that adding the component does not enable it yet.
        // Activating it at the end enables the entry with its final fields, which is the moment it
        // publishes. Adding the component to an active object would publish the defaults first and
        // hide mistakes in the first pass.
        GameObject* go = GameObject::Create("Scene Entry");
        go->SetActive(false);
        auto* e = go->AddComponent<SceneEntry>();
        // The default argument is an empty function, and calling an empty std::function throws,
        // hence the test.
        if (configure) configure(*e);
        go->SetActive(true);
        return e;
    }
    static void ExpectVector(const char* name, Vector4 expected)
    {
        // The trace puts the vector's name into a failure message, which otherwise would show just
        // a component and two numbers.
        SCOPED_TRACE(name);
        Vector4 v = Shader::GetGlobalVector(name);
        EXPECT_NEAR(v.x, expected.x, 1e-6f);
        EXPECT_NEAR(v.y, expected.y, 1e-6f);
        EXPECT_NEAR(v.z, expected.z, 1e-6f);
        EXPECT_NEAR(v.w, expected.w, 1e-6f);
    }
    // Half of one 8-bit step is the largest error that rounding to the nearest level can cause;
    // the extra 1e-4 covers float noise. Alpha must come out as exactly 1, which 255/255 gives.
    static void ExpectColor(Color c, float r, float g, float b)
    {
        // The tables are 8 bits per channel.
        EXPECT_NEAR(c.r, r, 0.5f / 255 + 1e-4f);
        EXPECT_NEAR(c.g, g, 0.5f / 255 + 1e-4f);
        EXPECT_NEAR(c.b, b, 0.5f / 255 + 1e-4f);
        EXPECT_FLOAT_EQ(c.a, 1.0f);
    }
    // Three distinct straight channels, so that every entry tells its indices apart.
    static void DistinctChannels(SceneEntry& e)
    {
        // Both combine flags must be off here. While a flag is on, publishing copies the combined
        // curve's keys over the three channels of that table, and the distinct curves below would
        // be lost.
        e.combinedRGB = false;
        e.combinedHDRRGB = false;
        e.redChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 1, 1));
        e.greenChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0.2f, 1, 0.8f));
        e.blueChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 1, 1, 0));
        // The HDR curves differ from the plain ones: red falls, green rises, blue stays at 0.5. A
        // table filled from the wrong set of curves therefore shows up.
        e.redHDRChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 1, 1, 0));
        e.greenHDRChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 1, 1));
        e.blueHDRChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0.5f, 1, 0.5f));
    }
    // Index i of a 16-entry axis samples the curve at time i/15, so index 0 hits the start and
    // index 15 the end exactly. These three give the expected plain values of DistinctChannels;
    // for example Green(2) = 0.2 + 0.6 · 2/15 = 0.28.
    static float Red(int i) { return float(i) / 15.0f; }
    static float Green(int i) { return 0.2f + 0.6f * float(i) / 15.0f; }
    static float Blue(int i) { return 1.0f - float(i) / 15.0f; }
};

TEST_F(SceneEntryTest, DefaultsPublishTheDocumentedVectors)
{
    MakeEntry();
    ExpectVector("_FogColor", {0.446347f, 0.960173f, 1, 1});
    // The HDR fog colour is the fog colour times the HDR intensity in all four components, alpha
    // included; the default intensity of 0.1 turns alpha 1 into 0.1.
    ExpectVector("_FogColorHDR", {0.0446347f, 0.0960173f, 0.1f, 0.1f});
    ExpectVector("_BloomParams", {0.5f, 0.25f, 0.5f, 0.5f});
    ExpectVector("_HDRParams", {0.5f, 0.5f, 1, 1});
    ExpectVector("bloomHint0", {0.028125f, 0.028125f, 0.028125f, 0.028125f});
    // A hint is published as colour · weight / 8. Default hint 1 is white with weight 0.575,
    // giving 0.071875 in each component; hint 0 with weight 0.225 gives 0.028125.
    const float h1 = 0.575f / 8;
    ExpectVector("bloomHint1", {h1, h1, h1, h1});
    ExpectVector("bloomHint2", {0.125f, 0.125f, 0.125f, 0.125f});
    ExpectVector("bloomHint3", {0.125f, 0.125f, 0.125f, 0.125f});
}

TEST_F(SceneEntryTest, VectorsFollowTheFields)
{
    MakeEntry([](SceneEntry& e) {
        e.fogColor = {0.2f, 0.4f, 0.6f, 0.8f};
        e.fogHDRIntensity = 2;
        e.bloomThreshold = 0.7f;
        e.bloomScale = 0.9f;
        e.bloomThresholdHDR = 1.5f;  // outside the editor range: used as it is
        e.bloomScaleHDR = 0.3f;
        e.exposure = 2.5f;
        // Hints must be switched on for the fields below to count. While they are off, publishing
        // writes the defaults back over the hint colours and weights.
        e.enableBloomHints = true;
        e.bloomHint0 = {1, 0.5f, 0, 0};
        e.bloomWeight0 = 2;
        e.bloomHint3 = {0, 0, 1, 1};
        e.bloomWeight3 = 0.5f;
    });
    ExpectVector("_FogColor", {0.2f, 0.4f, 0.6f, 0.8f});
    ExpectVector("_FogColorHDR", {0.4f, 0.8f, 1.2f, 1.6f});
    // The last component is twice bloomScaleHDR: 2 · 0.3 = 0.6. The same pair of HDR threshold and
    // doubled scale opens _HDRParams, followed by the exposure and a constant 1.
    ExpectVector("_BloomParams", {0.7f, 0.9f, 1.5f, 0.6f});
    ExpectVector("_HDRParams", {1.5f, 0.6f, 2.5f, 1});
    // With weight 2 the factor is 2/8 = 0.25, so the colour (1, 0.5, 0) becomes (0.25, 0.125, 0).
    // The fourth component is the factor itself, which is why it is 0.25 although the hint's alpha
    // is 0.
    ExpectVector("bloomHint0", {0.25f, 0.125f, 0, 0.25f});  // the hint's alpha is not used
    ExpectVector("bloomHint3", {0, 0, 0.0625f, 0.0625f});
}

TEST_F(SceneEntryTest, HintsResetToDefaultsWhileHintsAreOff)
{
    SceneEntry* e = MakeEntry();
    e->bloomHint1 = {0.1f, 0.2f, 0.3f, 1};
    e->bloomWeight1 = 1.9f;
    e->bloomWeight2 = 0.1f;
    // With hints off, the update resets the component's own fields as well as the published
    // vectors. Edits made to hints in that state are therefore lost, not kept for when hints are
    // switched on.
    e->UpdateParams();
    EXPECT_EQ(e->bloomHint1, Color(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(e->bloomWeight0, 0.225f);
    EXPECT_FLOAT_EQ(e->bloomWeight1, 0.575f);
    EXPECT_FLOAT_EQ(e->bloomWeight2, 1);
    EXPECT_FLOAT_EQ(e->bloomWeight3, 1);
    const float h1 = 0.575f / 8;
    ExpectVector("bloomHint1", {h1, h1, h1, h1});
    ExpectVector("bloomHint2", {0.125f, 0.125f, 0.125f, 0.125f});
}

// Red varies fastest, then green, then blue. Entry (1, 2, 1) sits at 1 + 16 · 2 + 256 · 1 = 289
// and holds red 1/15, green 0.28 and blue 14/15. Swapping two axes would put a different colour
// there.
TEST_F(SceneEntryTest, VolumeEntriesSitAtRPlus16GPlus256B)
{
    SceneEntry* e = MakeEntry(DistinctChannels);
    EXPECT_TRUE(Shader::IsKeywordEnabled("LUT_3D"));
    Texture3D* plain = Inspector::colorLUT3D(*e);
    Texture3D* hdr = Inspector::colorHDRLUT3D(*e);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(hdr, nullptr);
    EXPECT_NE(plain, hdr);
    for (Texture3D* t : {plain, hdr}) {
        EXPECT_EQ(t->width(), 16);
        EXPECT_EQ(t->height(), 16);
        EXPECT_EQ(t->depth(), 16);
        EXPECT_EQ(t->format(), TextureFormat::ARGB32);
        EXPECT_EQ(t->wrapMode(), TextureWrapMode::Clamp);
        EXPECT_EQ(t->filterMode(), FilterMode::Bilinear);
        EXPECT_EQ(t->hideFlags, HideFlags::DontSave);
    }
    EXPECT_EQ(Shader::GetGlobalTexture("colorLUT3D"), plain);
    EXPECT_EQ(Shader::GetGlobalTexture("colorHDRLUT3D"), hdr);
    // The globals of the form not in use must read as null, so that no shader picks up a stale
    // strip.
    EXPECT_EQ(Shader::GetGlobalTexture("colorLUT"), nullptr);
    EXPECT_EQ(Shader::GetGlobalTexture("colorHDRLUT"), nullptr);
    EXPECT_EQ(Inspector::colorLUT(*e), nullptr);

    std::vector<Color> pixels = plain->GetPixels();
    // 16 · 16 · 16 = 4096. This has to be an assertion that stops the test, because the loop
    // indexes up to 15 + 240 + 3840 = 4095.
    ASSERT_EQ(pixels.size(), 4096u);
    struct Entry { int r, g, b; };
    for (Entry at : {Entry{0, 0, 0}, Entry{1, 2, 1}, Entry{15, 0, 7}, Entry{3, 14, 15}, Entry{15, 15, 15}}) {
        SCOPED_TRACE(std::to_string(at.r) + "," + std::to_string(at.g) + "," + std::to_string(at.b));
        ExpectColor(pixels[size_t(at.r + 16 * at.g + 256 * at.b)], Red(at.r), Green(at.g), Blue(at.b));
        // The same entry is read by coordinates as well as by flat index, tying the two views of
        // the layout together.
        ExpectColor(plain->GetPixel(at.r, at.g, at.b), Red(at.r), Green(at.g), Blue(at.b));
        // The HDR table from its own curves.
        ExpectColor(hdr->GetPixel(at.r, at.g, at.b), 1 - Red(at.r), Red(at.g), 0.5f);
    }
}

// The strip lays the 16 blue slices side by side, each 16 columns wide, so the column is r + 16 ·
// b and the row is g. That makes it 256 × 16. It must be linear and without mipmaps, because it
// holds table data that gamma conversion or averaging across slices would change.
TEST_F(SceneEntryTest, StripEntriesSitAtColumnRPlus16BRowG)
{
    GraphicsSettings::SetNo3DTextures(true);
    SceneEntry* e = MakeEntry(DistinctChannels);
    EXPECT_FALSE(Shader::IsKeywordEnabled("LUT_3D"));
    Texture2D* plain = Inspector::colorLUT(*e);
    Texture2D* hdr = Inspector::colorHDRLUT(*e);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(hdr, nullptr);
    for (Texture2D* t : {plain, hdr}) {
        EXPECT_EQ(t->width(), 256);
        EXPECT_EQ(t->height(), 16);
        EXPECT_EQ(t->format(), TextureFormat::ARGB32);
        EXPECT_TRUE(t->isLinear());
        EXPECT_EQ(t->mipmapCount(), 1);
        EXPECT_EQ(t->wrapMode(), TextureWrapMode::Clamp);
        EXPECT_EQ(t->filterMode(), FilterMode::Bilinear);
        EXPECT_EQ(t->hideFlags, HideFlags::DontSave);
    }
    EXPECT_EQ(Shader::GetGlobalTexture("colorLUT"), plain);
    EXPECT_EQ(Shader::GetGlobalTexture("colorHDRLUT"), hdr);
    EXPECT_EQ(Shader::GetGlobalTexture("colorLUT3D"), nullptr);
    EXPECT_EQ(Shader::GetGlobalTexture("colorHDRLUT3D"), nullptr);
    EXPECT_EQ(Inspector::colorLUT3D(*e), nullptr);
    EXPECT_EQ(Inspector::colorHDRLUT3D(*e), nullptr);

    // Column 17, row 2 is entry r = 1, g = 2, b = 1.
    ExpectColor(plain->GetPixel(17, 2), Red(1), Green(2), Blue(1));
    ExpectColor(plain->GetPixel(0, 0), Red(0), Green(0), Blue(0));
    ExpectColor(plain->GetPixel(255, 15), Red(15), Green(15), Blue(15));
    // Column 16 · 9 + 4 = 148 is red 4 inside blue slice 9. Three different indices catch a swap
    // that the corner entries would miss.
    ExpectColor(plain->GetPixel(16 * 9 + 4, 11), Red(4), Green(11), Blue(9));
    ExpectColor(hdr->GetPixel(17, 2), 1 - Red(1), Red(2), 0.5f);
}

// Emulating GLES2 is enough to select the strips, without the separate switch for 3D textures.
TEST_F(SceneEntryTest, OpenGLES2DeviceGetsTheStrips)
{
    GraphicsSettings::SetEmulateGLES2(true);
    SceneEntry* e = MakeEntry();
    EXPECT_FALSE(Shader::IsKeywordEnabled("LUT_3D"));
    EXPECT_NE(Inspector::colorLUT(*e), nullptr);
    EXPECT_EQ(Inspector::colorLUT3D(*e), nullptr);
    EXPECT_EQ(Shader::GetGlobalTexture("colorLUT3D"), nullptr);
}

// While combining is on, publishing copies the combined curve's keys into the three channel
// curves. The channels stay separate curve objects and keep their own wrap modes, so an edited
// channel loses its keys but not its other settings.
TEST_F(SceneEntryTest, CombinedCurvesReplaceTheChannelKeys)
{
    SceneEntry* e = MakeEntry([](SceneEntry& s) {
        s.redChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 1, 1, 0));  // edited, then overwritten
        s.redChannel->postWrapMode = WrapMode::Loop;
    });
    for (auto* c : {&e->redChannel, &e->greenChannel, &e->blueChannel}) EXPECT_EQ((*c)->keys(), e->combinedChannels->keys());
    for (auto* c : {&e->redHDRChannel, &e->greenHDRChannel, &e->blueHDRChannel})
        EXPECT_EQ((*c)->keys(), e->combinedHDRChannels->keys());
    EXPECT_EQ(e->redChannel->postWrapMode, WrapMode::Loop) << "only the keys are replaced";
    EXPECT_NE(e->redChannel.get(), e->combinedChannels.get());
    // The default combined curve has flat ends: 3t^2 - 2t^3, not the straight line.
    Texture3D* plain = Inspector::colorLUT3D(*e);
    // At t = 1/3 the smooth curve gives 1/3 − 2/27 ≈ 0.259, while a straight line would give
    // 0.333. The gap is far wider than the colour tolerance, so the test can tell the two curves
    // apart.
    const float t = 5.0f / 15.0f;
    const float smooth = 3 * t * t - 2 * t * t * t;
    ExpectColor(plain->GetPixel(5, 5, 5), smooth, smooth, smooth);
    ExpectColor(plain->GetPixel(15, 0, 15), 1, 0, 1);
}

TEST_F(SceneEntryTest, StraightDefaultsGiveIdentityTablesWithoutCombining)
{
    SceneEntry* e = MakeEntry([](SceneEntry& s) {
        s.combinedRGB = false;
        s.combinedHDRRGB = false;
    });
    for (Texture3D* tex : {Inspector::colorLUT3D(*e), Inspector::colorHDRLUT3D(*e)})
        for (int i : {0, 4, 9, 15}) ExpectColor(tex->GetPixel(i, 15 - i, i), i / 15.0f, (15 - i) / 15.0f, i / 15.0f);
}

TEST_F(SceneEntryTest, TableValuesAreClamped)
{
    for (bool strips : {false, true}) {
        SCOPED_TRACE(strips ? "2D" : "3D");
        GraphicsSettings::SetNo3DTextures(strips);
        SceneEntry* e = MakeEntry([](SceneEntry& s) {
            s.combinedRGB = false;
            s.redChannel = std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, -0.3f));
            s.greenChannel = std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 1.7f));
            // Blue runs from −1 to 2 and so leaves the range at both ends: index 0 clamps to 0 and
            // index 15 to 1. Index 7 gives −1 + 3 · 7/15 = 0.4, which shows that values are
            // clamped after sampling rather than the curve being rescaled.
            s.blueChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, -1, 1, 2));
        });
        if (strips) {
            ExpectColor(Inspector::colorLUT(*e)->GetPixel(0, 0), 0, 1, 0);
            ExpectColor(Inspector::colorLUT(*e)->GetPixel(16 * 15, 0), 0, 1, 1);
            ExpectColor(Inspector::colorLUT(*e)->GetPixel(16 * 7, 3), 0, 1, -1 + 3 * 7.0f / 15);
        } else {
            ExpectColor(Inspector::colorLUT3D(*e)->GetPixel(3, 9, 0), 0, 1, 0);
            ExpectColor(Inspector::colorLUT3D(*e)->GetPixel(3, 9, 15), 0, 1, 1);
            ExpectColor(Inspector::colorLUT3D(*e)->GetPixel(3, 9, 7), 0, 1, -1 + 3 * 7.0f / 15);
        }
        Destroy(e->gameObject());
        RunFrames(1);
    }
}

TEST_F(SceneEntryTest, TexturesAreReusedAndRemadeWhenDestroyed)
{
    for (bool strips : {false, true}) {
        SCOPED_TRACE(strips ? "2D" : "3D");
        GraphicsSettings::SetNo3DTextures(strips);
        SceneEntry* e = MakeEntry();
        // The textures are read afresh on each call, so after a remake these return the new
        // texture and not a remembered pointer.
        auto plain = [&]() -> Texture* { return strips ? static_cast<Texture*>(Inspector::colorLUT(*e)) : Inspector::colorLUT3D(*e); };
        auto hdr = [&]() -> Texture* { return strips ? static_cast<Texture*>(Inspector::colorHDRLUT(*e)) : Inspector::colorHDRLUT3D(*e); };
        Texture* first = plain();
        Texture* firstHdr = hdr();
        // Counted after the first publish, when both textures exist. An unchanged count after the
        // update shows that no extra object was made, even one the entry does not hold.
        size_t objects = ObjectStore::Count();
        e->combinedRGB = false;
        e->redChannel = std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 0.5f));
        e->UpdateParams();
        EXPECT_EQ(plain(), first);
        EXPECT_EQ(hdr(), firstHdr);
        EXPECT_EQ(ObjectStore::Count(), objects) << "no second texture";
        // Rewritten in place.
        Color c = strips ? Inspector::colorLUT(*e)->GetPixel(16 * 3, 0) : Inspector::colorLUT3D(*e)->GetPixel(7, 0, 3);
        EXPECT_NEAR(c.r, 0.5f, 1.0f / 255);

        // Destroying one texture from outside must lead to that one being remade and republished
        // at the next update, while the HDR texture stays the same object.
        DestroyImmediate(first);
        e->UpdateParams();
        ASSERT_NE(plain(), nullptr);
        EXPECT_EQ(hdr(), firstHdr);
        EXPECT_EQ(Shader::GetGlobalTexture(strips ? "colorLUT" : "colorLUT3D"), plain());
        Destroy(e->gameObject());
        RunFrames(1);
    }
}

TEST_F(SceneEntryTest, SwitchingFormDropsTheOtherFormWithoutDestroyingIt)
{
    SceneEntry* e = MakeEntry();
    // References are taken before the switch, because the entry's own pointers become null
    // afterwards and could no longer show whether the volumes are still alive.
    Ref<Texture3D> volume = RefTo(Inspector::colorLUT3D(*e));
    Ref<Texture3D> hdrVolume = RefTo(Inspector::colorHDRLUT3D(*e));
    ASSERT_TRUE(volume.alive());

    GraphicsSettings::SetNo3DTextures(true);
    e->UpdateParams();
    EXPECT_FALSE(Shader::IsKeywordEnabled("LUT_3D"));
    EXPECT_EQ(Shader::GetGlobalTexture("colorLUT3D"), nullptr);
    EXPECT_EQ(Shader::GetGlobalTexture("colorHDRLUT3D"), nullptr);
    EXPECT_EQ(Inspector::colorLUT3D(*e), nullptr);
    EXPECT_EQ(Inspector::colorHDRLUT3D(*e), nullptr);
    EXPECT_TRUE(volume.alive());
    EXPECT_TRUE(hdrVolume.alive());
    Ref<Texture2D> strip = RefTo(Inspector::colorLUT(*e));
    ASSERT_TRUE(strip.alive());

    GraphicsSettings::SetNo3DTextures(false);
    e->UpdateParams();
    EXPECT_TRUE(Shader::IsKeywordEnabled("LUT_3D"));
    EXPECT_EQ(Shader::GetGlobalTexture("colorLUT"), nullptr);
    EXPECT_EQ(Inspector::colorLUT(*e), nullptr);
    EXPECT_TRUE(strip.alive());
    ASSERT_NE(Inspector::colorLUT3D(*e), nullptr);
    // The old volume is still alive, so its address cannot have been reused and the comparison is
    // meaningful. Switching back makes a new volume.
    EXPECT_NE(Inspector::colorLUT3D(*e), volume.get()) << "the dropped volume is not taken back";
}

// The vectors are published before the curves are checked, so a missing curve still lets fog,
// bloom and exposure through. The tables and the LUT_3D keyword are then left untouched.
TEST_F(SceneEntryTest, MissingCurveStopsAfterTheVectors)
{
    struct Case {
        const char* name;
        std::function<void(SceneEntry&)> breakIt;
    };
    const Case cases[] = {
        {"plain channel", [](SceneEntry& s) { s.greenChannel.reset(); }},
        {"HDR channel", [](SceneEntry& s) { s.blueHDRChannel.reset(); }},
        {"combined curve while combining", [](SceneEntry& s) { s.combinedChannels.reset(); }},
        {"combined HDR curve while combining", [](SceneEntry& s) { s.combinedHDRChannels.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind. Without it, the checks for a null texture and
        // a disabled keyword would depend on earlier publishing.
        Shader::ResetGlobalState();
        SceneEntry* e = MakeEntry([&](SceneEntry& s) {
            // A value other than the default shows that the vector came from this entry.
            s.exposure = 3;
            c.breakIt(s);
        });
        ExpectVector("_HDRParams", {0.5f, 0.5f, 3, 1});
        ExpectVector("bloomHint2", {0.125f, 0.125f, 0.125f, 0.125f});
        EXPECT_FALSE(Shader::IsKeywordEnabled("LUT_3D"));
        EXPECT_EQ(Inspector::colorLUT3D(*e), nullptr);
        EXPECT_EQ(Shader::GetGlobalTexture("colorLUT3D"), nullptr);
        Destroy(e->gameObject());
        RunFrames(1);
    }
    // A missing combined curve does not matter while its copy flag is off.
    SceneEntry* e = MakeEntry([](SceneEntry& s) {
        s.combinedRGB = false;
        s.combinedChannels.reset();
    });
    EXPECT_NE(Inspector::colorLUT3D(*e), nullptr);
}

TEST_F(SceneEntryTest, EnablingPublishesAndDisablingUndoesNothing)
{
    SceneEntry* first = MakeEntry([](SceneEntry& s) { s.exposure = 2; });
    ExpectVector("_HDRParams", {0.5f, 0.5f, 2, 1});
    Texture3D* volume = Inspector::colorLUT3D(*first);
    // Disabling leaves vectors and textures in place: the last published look stays until another
    // entry publishes.
    first->SetEnabled(false);
    ExpectVector("_HDRParams", {0.5f, 0.5f, 2, 1});
    EXPECT_EQ(Shader::GetGlobalTexture("colorLUT3D"), volume);

    SceneEntry* second = MakeEntry([](SceneEntry& s) { s.exposure = 4; });
    ExpectVector("_HDRParams", {0.5f, 0.5f, 4, 1});
    EXPECT_EQ(Shader::GetGlobalTexture("colorLUT3D"), Inspector::colorLUT3D(*second));

    first->exposure = 5;
    first->SetEnabled(true);  // enabled again: published again
    ExpectVector("_HDRParams", {0.5f, 0.5f, 5, 1});
    EXPECT_EQ(Inspector::colorLUT3D(*first), volume);

    // Destroying the entry does not withdraw its values or the keyword either.
    Destroy(first->gameObject());
    RunFrames(1);
    EXPECT_TRUE(Shader::IsKeywordEnabled("LUT_3D"));
    ExpectVector("_HDRParams", {0.5f, 0.5f, 5, 1});
}

TEST_F(SceneEntryTest, FieldsAreReadFromSceneFiles)
{
    // The two curves are stored in different shapes, an object with a "keys" list and a bare list
    // of keys, and both must load.
    ASSERT_TRUE(SceneManager::LoadSceneFromText("s", R"({"objects":[{"id":1,"name":"Look","components":[
        {"type":"SceneEntry","fields":{"fogColor":[0.1,0.2,0.3,1],"fogHDRIntensity":0.5,"exposure":1.25,
         "bloomScaleHDR":0.4,"enableBloomHints":true,"bloomHint2":[1,0,0,1],"bloomWeight2":0.8,"combinedRGB":false,
         "redChannel":{"keys":[{"time":0,"value":0.25},{"time":1,"value":0.75}]},
         "greenChannel":[{"time":0,"value":1},{"time":1,"value":1}]}}]}]})",
                                                LoadSceneMode::Single));
    auto* e = GameObject::Find("Look")->GetComponent<SceneEntry>();
    ASSERT_NE(e, nullptr);
    // Alpha is scaled too: 1 · 0.5 = 0.5. Below, _HDRParams doubles the stored scale, 2 · 0.4 =
    // 0.8, and hint 2 uses the factor 0.8/8 = 0.1.
    ExpectVector("_FogColorHDR", {0.05f, 0.1f, 0.15f, 0.5f});
    ExpectVector("_HDRParams", {0.5f, 0.8f, 1.25f, 1});
    ExpectVector("bloomHint2", {0.1f, 0, 0, 0.1f});
    ASSERT_EQ(e->redChannel->length(), 2);
    EXPECT_FLOAT_EQ((*e->redChannel)[0].value, 0.25f);
    // The stored curves were in place when the entry was first enabled.
    ExpectColor(Inspector::colorLUT3D(*e)->GetPixel(0, 0, 15), 0.25f, 1, 1);
}

}  // namespace
