/*
 * Builds RenderPipeline components and checks what they leave behind: render targets, shader
 * keywords, global textures, the main camera's settings and the helper cameras. A test sets fields
 * in the MakePipeline callback, before the pipeline creates its targets; fields changed later take
 * effect through _Refresh(), or through NotifyEdited() in the editor, while a new screen size is
 * picked up by the next frame. Target() and Inspector look inside the pipeline, whereas keywords
 * and global textures are read from Shader, which is shared state that outlives a single pipeline.
 * For that reason tests that build several pipelines destroy each one and run a frame before
 * making the next.
 */
#include "PipelineFixture.h"

#include <korel/scene/Scene.h>

using namespace korel;
using VarnelShading::Display;
using VarnelShading::RenderPipeline;
using Q = RenderPipeline::Quality;
using MSAA = RenderPipeline::MSAA;
using Inspector = VarnelShading::RenderPipelineInspector;

namespace {

class RenderPipelineTest : public test::PipelineTest {
protected:
    // The ASSERT guards the dereferences below it, but it returns from this helper only: the
    // calling test goes on with its next line after a failure. The trace adds the target's name to
    // the message, since the helper's own line numbers are the same for each caller.
    void ExpectSize(RenderPipeline& p, const std::string& target, int w, int h)
    {
        SCOPED_TRACE(target);
        Ref<RenderTexture>& rt = Target(p, target);
        ASSERT_TRUE(rt.alive());
        EXPECT_EQ(rt->width(), w);
        EXPECT_EQ(rt->height(), h);
    }
    // Asks Shader and not a pipeline, so the answer reflects whichever pipeline last set or
    // cleared the keyword.
    static bool On(const char* keyword) { return Shader::IsKeywordEnabled(keyword); }
};

// Each string serves as the pipeline's target name and as the name of the shader's global texture,
// so a rename has to happen in both places. PostProcessingOffReleasesSceneAndBloomTargets also
// relies on the order being stable, as it pairs these names with saved targets by index.
const char* const kSceneAndBloom[] = {"sceneRT", "bloomSetup", "bloomDown0", "bloomDown1", "bloomDown2", "bloomUp0", "bloomUp1"};
// The part of the bloom chain that belongs to highQuality. Tests look these up only after the flag
// has been on.
const char* const kHighQualityLevels[] = {"bloomDown1", "bloomDown2", "bloomUp0", "bloomUp1"};

TEST_F(RenderPipelineTest, TargetSizesFollowQualityAndScreen)
{
    struct Case {
        int screenW, screenH;
        Q quality;
        int w, h;
    };
    // The height is the smaller of the quality's line count and the screen height, and the width
    // follows the screen's aspect, rounded down. Low on 2400x1080 gives 2400 * 480 / 1080 =
    // 1066.67, so 1066. High in portrait gives 1080 * 1080 / 2400 = 486. Mid on 1000x700 would
    // need 720 lines, more than the screen has, so the screen size is kept.
    const Case cases[] = {
        {2400, 1080, Q::Low, 1066, 480},      {2400, 1080, Q::Mid, 1600, 720},
        {2400, 1080, Q::High, 2400, 1080},    {2400, 1080, Q::VeryHigh, 2400, 1080},
        {1080, 2400, Q::High, 486, 1080},     // portrait: the quality is a number of lines
        {1280, 720, Q::High, 1280, 720},      // a screen smaller than the target
        {1280, 720, Q::VeryHigh, 1280, 720},  {2400, 1080, Q(7), 2400, 1080},  // unknown values act as VeryHigh
        {1000, 700, Q::Mid, 1000, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH) + " quality " + std::to_string(int(c.quality)));
        // Has to come before MakePipeline, because the targets are sized from the screen while the
        // pipeline is created.
        Screen::Reset(c.screenW, c.screenH);
        auto* p = MakePipeline([&](RenderPipeline& r) {
            r.resolution = c.quality;
            r.enableBloom = true;
            r.enablePlanarFX = true;
        });
        ExpectSize(*p, "sceneRT", c.w, c.h);
        // The smaller targets are derived from the scene target's size and not from the screen's,
        // and the shift drops remainders: a width of 1066 gives 266 and then 133, and the portrait
        // width of 486 gives 121 and then 60.
        ExpectSize(*p, "bloomSetup", c.w >> 2, c.h >> 2);
        ExpectSize(*p, "bloomDown0", c.w >> 3, c.h >> 3);
        ExpectSize(*p, "mirrorShadowRT", c.w >> 2, c.h >> 2);
        EXPECT_EQ(p->width(), c.w);
        EXPECT_EQ(p->height(), c.h);
        Destroy(p->gameObject());
        RunFrames(1);
    }
}

// Follows one size through the whole bloom chain. Each step down halves the size and rounds down,
// 266 to 133 to 66 to 33, and the way up returns to sizes already used: bloomUp0 matches
// bloomDown1 and bloomUp1 matches bloomDown0.
TEST_F(RenderPipelineTest, LowQualityOnWideScreenGivesTheDocumentedLevels)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.resolution = Q::Low;
        r.enableBloom = true;
        r.highQuality = true;
        r.enablePlanarFX = true;
        r.blurPlanarFX = true;
    });
    ExpectSize(*p, "sceneRT", 1066, 480);
    ExpectSize(*p, "bloomSetup", 266, 120);
    ExpectSize(*p, "bloomDown0", 133, 60);
    ExpectSize(*p, "bloomDown1", 66, 30);
    ExpectSize(*p, "bloomDown2", 33, 15);
    ExpectSize(*p, "bloomUp0", 66, 30);
    ExpectSize(*p, "bloomUp1", 133, 60);
    ExpectSize(*p, "mirrorShadowRT", 266, 120);
    ExpectSize(*p, "mirrorShadowBlurRT", 266, 120);
    // The two targets that cameras render into carry a 24-bit depth buffer. The bloom and blur
    // targets checked below have none.
    EXPECT_EQ(Target(*p, "sceneRT")->depth(), 24);
    EXPECT_EQ(Target(*p, "mirrorShadowRT")->depth(), 24);
    for (const char* t : {"bloomSetup", "bloomDown0", "bloomUp1", "mirrorShadowBlurRT"}) EXPECT_EQ(Target(*p, t)->depth(), 0) << t;
    for (const char* t : {"sceneRT", "bloomSetup", "mirrorShadowRT"}) {
        EXPECT_EQ(Target(*p, t)->filterMode(), FilterMode::Bilinear) << t;
        EXPECT_EQ(Target(*p, t)->wrapMode(), TextureWrapMode::Clamp) << t;
    }
}

TEST_F(RenderPipelineTest, FormatsUnderHdrAndHighQuality)
{
    const RenderTextureFormat hdr = SystemInfo::defaultHDRFormat();
    const RenderTextureFormat ldr = RenderTextureFormat::ARGB32;
    struct Case {
        bool hdrOn, highQuality;
        RenderTextureFormat scene, bloom;
    };
    // The third case is the telling one: HDR without high quality keeps the scene in the HDR
    // format but leaves bloom in ARGB32. Bloom gets the HDR format only when both flags are on,
    // and the mirror targets stay ARGB32 in all four cases.
    for (Case c : {Case{false, false, ldr, ldr}, Case{false, true, ldr, ldr}, Case{true, false, hdr, ldr},
                   Case{true, true, hdr, hdr}}) {
        SCOPED_TRACE(std::string("HDR ") + (c.hdrOn ? "on" : "off") + ", high quality " + (c.highQuality ? "on" : "off"));
        auto* p = MakePipeline([&](RenderPipeline& r) {
            r.enableHDR = c.hdrOn;
            // Set explicitly because two of the cases have HDR off, and then nothing else would
            // turn bloom on and create the targets checked below.
            r.enableBloom = true;
            r.highQuality = c.highQuality;
            r.enablePlanarFX = true;
            r.blurPlanarFX = true;
        });
        EXPECT_EQ(Target(*p, "sceneRT")->format(), c.scene);
        for (const char* t : {"bloomSetup", "bloomDown0"}) EXPECT_EQ(Target(*p, t)->format(), c.bloom) << t;
        if (c.highQuality) {
            for (const char* t : kHighQualityLevels) EXPECT_EQ(Target(*p, t)->format(), c.bloom) << t;
        }
        EXPECT_EQ(Target(*p, "mirrorShadowRT")->format(), ldr);
        EXPECT_EQ(Target(*p, "mirrorShadowBlurRT")->format(), ldr);
        Destroy(p->gameObject());
        RunFrames(1);
    }
}

TEST_F(RenderPipelineTest, KeywordsFollowTheFlagsAcrossRefreshes)
{
    auto* p = MakePipeline();
    struct Step {
        const char* name;
        std::function<void(RenderPipeline&)> change;
        bool postfx, hdr, bloom, hq, planar;
    };
    // The steps add up on one pipeline, so a row's expectations depend on the rows above it and
    // the order can't be changed freely. The rules behind the table: BLOOM_ON needs postFX and
    // either enableBloom or enableHDR; HQ_BLOOM needs postFX and highQuality, even with bloom off;
    // PLANAR_ON follows enablePlanarFX alone. The fourth row also shows that HDR does not leave
    // enableBloom switched on, since bloom goes off together with HDR.
    const Step steps[] = {
        {"defaults", [](RenderPipeline&) {}, true, false, false, false, false},
        {"HDR alone turns bloom on", [](RenderPipeline& r) { r.enableHDR = true; }, true, true, true, false, false},
        {"high quality", [](RenderPipeline& r) { r.highQuality = true; }, true, true, true, true, false},
        {"HDR off, bloom off", [](RenderPipeline& r) { r.enableHDR = false; }, true, false, false, true, false},
        {"bloom on", [](RenderPipeline& r) { r.enableBloom = true; }, true, false, true, true, false},
        {"high quality off", [](RenderPipeline& r) { r.highQuality = false; }, true, false, true, false, false},
        {"planar on", [](RenderPipeline& r) { r.enablePlanarFX = true; }, true, false, true, false, true},
        {"post-processing off", [](RenderPipeline& r) { r.postFX = false; r.highQuality = true; r.enableHDR = true; },
         false, false, false, false, true},
        {"everything back on", [](RenderPipeline& r) { r.postFX = true; }, true, true, true, true, true},
        {"planar off", [](RenderPipeline& r) { r.enablePlanarFX = false; }, true, true, true, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(*p);
        p->_Refresh();
        EXPECT_EQ(On("POSTFX_ON"), s.postfx);
        EXPECT_EQ(On("HDR_ON"), s.hdr);
        EXPECT_EQ(On("BLOOM_ON"), s.bloom);
        EXPECT_EQ(On("HQ_BLOOM"), s.hq);
        EXPECT_EQ(On("PLANAR_ON"), s.planar);
    }
}

TEST_F(RenderPipelineTest, HighQualityOffKeepsItsLevelsAndTheirGlobals)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enableBloom = true;
        r.highQuality = true;
    });
    // Plain pointers are enough here, as the test is about identity: the refresh must keep the
    // same objects and not make equal ones.
    std::map<std::string, RenderTexture*> before;
    for (const char* t : kHighQualityLevels) before[t] = Target(*p, t).get();
    p->highQuality = false;
    p->_Refresh();
    EXPECT_TRUE(On("BLOOM_ON"));
    EXPECT_FALSE(On("HQ_BLOOM"));
    for (const char* t : kHighQualityLevels) {
        EXPECT_EQ(Target(*p, t).get(), before[t]) << t;
        EXPECT_EQ(Shader::GetGlobalTexture(t), before[t]) << t;
    }
}

// Switching bloom off clears just its own keyword. The targets stay allocated and bound to their
// globals, in contrast to switching postFX off, which lets go of them.
TEST_F(RenderPipelineTest, BloomOffKeepsTheBloomTargetsAndHighQualityKeyword)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enableBloom = true;
        r.highQuality = true;
    });
    RenderTexture* setup = Target(*p, "bloomSetup").get();
    p->enableBloom = false;
    p->_Refresh();
    EXPECT_FALSE(On("BLOOM_ON"));
    EXPECT_TRUE(On("HQ_BLOOM"));
    EXPECT_EQ(Target(*p, "bloomSetup").get(), setup);
    EXPECT_EQ(Shader::GetGlobalTexture("bloomSetup"), setup);
}

TEST_F(RenderPipelineTest, PostProcessingOffReleasesSceneAndBloomTargets)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.resolution = Q::Mid;
        r.enableHDR = true;
        r.highQuality = true;
        r.enablePlanarFX = true;
    });
    Camera* main = Inspector::mainCamera(*p);
    Camera* display = Inspector::displayCamera(*p);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(main->targetTexture(), Target(*p, "sceneRT").get());
    EXPECT_TRUE(display->enabled());
    EXPECT_EQ(display->gameObject()->GetComponent<Display>()->blitMaterial.get(), Inspector::finalMergeMat(*p));
    RunFrames(1);  // the targets get their storage by being drawn into
    // Copies of the pipeline's references. The refresh below clears the pipeline's own ones, so
    // without these copies there would be no way left to ask what became of the textures.
    std::vector<Ref<RenderTexture>> held;
    for (const char* t : kSceneAndBloom) {
        held.push_back(Target(*p, t));
        EXPECT_EQ(Shader::GetGlobalTexture(t), held.back().get()) << t;
    }
    RenderTexture* mirror = Target(*p, "mirrorShadowRT").get();

    p->postFX = false;
    p->_Refresh();
    for (size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(kSceneAndBloom[i]);
        EXPECT_EQ(Shader::GetGlobalTexture(kSceneAndBloom[i]), nullptr);
        EXPECT_FALSE(Target(*p, kSceneAndBloom[i]).isSet());
        // Two outcomes are accepted: the texture object is gone, or it still exists but has given
        // up its storage. The check has to come first, because a dead reference can't be
        // dereferenced.
        if (held[i].alive()) {
            EXPECT_FALSE(held[i]->IsCreated());
        }
    }
    EXPECT_EQ(main->targetTexture(), nullptr);
    EXPECT_FALSE(display->enabled());
    EXPECT_FALSE(display->gameObject()->GetComponent<Display>()->blitMaterial.isSet());
    // Without a scene target the pipeline reports the screen size, where Mid gave 1600x720 before
    // the refresh.
    EXPECT_EQ(p->width(), 2400);
    EXPECT_EQ(p->height(), 1080);
    // The mirror follows its own flag.
    EXPECT_EQ(Target(*p, "mirrorShadowRT").get(), mirror);
    EXPECT_TRUE(On("PLANAR_ON"));
}

TEST_F(RenderPipelineTest, PlanarOffReleasesBothMirrorTargets)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enablePlanarFX = true;
        r.blurPlanarFX = true;
    });
    Camera* planar = Inspector::planarCamera(*p);
    EXPECT_EQ(planar->targetTexture(), Target(*p, "mirrorShadowRT").get());
    // The global mirrorShadowRT does not always hold the target of that name. With blur on it
    // holds the blurred copy, while mirrorShadowRES keeps pointing at the unblurred image; with
    // blur off both globals hold the unblurred one. Code that samples these globals depends on
    // this split.
    EXPECT_EQ(Shader::GetGlobalTexture("mirrorShadowRT"), Target(*p, "mirrorShadowBlurRT").get());
    EXPECT_EQ(Shader::GetGlobalTexture("mirrorShadowRES"), Target(*p, "mirrorShadowRT").get());
    // An ASSERT, because the next line indexes the first element.
    ASSERT_EQ(planar->GetCommandBuffers(CameraEvent::AfterEverything).size(), 1u);
    EXPECT_EQ(planar->GetCommandBuffers(CameraEvent::AfterEverything)[0]->name, "Mirror Agents");

    p->blurPlanarFX = false;
    p->_Refresh();
    EXPECT_EQ(Shader::GetGlobalTexture("mirrorShadowRT"), Target(*p, "mirrorShadowRT").get());
    EXPECT_EQ(Shader::GetGlobalTexture("mirrorShadowRES"), Target(*p, "mirrorShadowRT").get());
    EXPECT_EQ(planar->commandBufferCount(), 1);  // re-attached, not added twice

    p->enablePlanarFX = false;
    p->_Refresh();
    EXPECT_FALSE(On("PLANAR_ON"));
    EXPECT_EQ(planar->targetTexture(), nullptr);
    EXPECT_EQ(Shader::GetGlobalTexture("mirrorShadowRT"), nullptr);
    EXPECT_EQ(Shader::GetGlobalTexture("mirrorShadowRES"), nullptr);
    EXPECT_FALSE(Target(*p, "mirrorShadowRT").isSet());
    EXPECT_FALSE(Target(*p, "mirrorShadowBlurRT").isSet());
}

// Also on a tiny screen, whose smallest levels are asked for with a size of 0 and made 1 pixel: the targets
// are compared as they are made, so a refresh keeps them and the warning is not repeated.
TEST_F(RenderPipelineTest, UnchangedRefreshKeepsEveryTargetObject)
{
    for (auto [w, h] : {std::pair{2400, 1080}, std::pair{20, 10}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Screen::Reset(w, h);
        auto* p = MakePipeline([](RenderPipeline& r) {
            r.enableHDR = true;
            r.highQuality = true;
            r.enablePlanarFX = true;
            r.blurPlanarFX = true;
        });
        // Drawing a frame gives the targets their storage, without which the IsCreated() checks
        // after the refreshes would prove nothing.
        RunFrames(1);
        // From 20x10 the sizes run 5x2, 2x1, 1x0 and 0x0, and a zero side is raised to 1. If the
        // pipeline compared the requested 0 with the actual 1, it would see a difference at each
        // refresh and replace the target.
        if (w == 20) ExpectSize(*p, "bloomDown2", 1, 1);  // asked for as 0 x 0
        std::map<std::string, RenderTexture*> before;
        for (const char* t : kSceneAndBloom) before[t] = Target(*p, t).get();
        before["mirrorShadowRT"] = Target(*p, "mirrorShadowRT").get();
        before["mirrorShadowBlurRT"] = Target(*p, "mirrorShadowBlurRT").get();
        // Both counts are taken after creation, so the warnings for the tiny sizes are already
        // included. A refresh that took new targets without returning the old ones would raise the
        // pool count, even if the names still resolved.
        int inUse = RenderTexture::PoolInUse();
        size_t warnings = log->entries().size();
        p->_Refresh();
        p->_Refresh();
        for (auto& [name, rt] : before) {
            EXPECT_EQ(Target(*p, name).get(), rt) << name;
            EXPECT_FALSE(rt->IsCreated()) << name << ": the refresh releases the storage of what it keeps";
        }
        EXPECT_EQ(RenderTexture::PoolInUse(), inUse);
        EXPECT_EQ(log->entries().size(), warnings);
        RunFrames(1);
        EXPECT_TRUE(Target(*p, "sceneRT")->IsCreated());  // made again on its next use
        Destroy(p->gameObject());
        RunFrames(1);
    }
}

TEST_F(RenderPipelineTest, ChangingOnlyMsaaKeepsTheSceneTarget)
{
    auto* p = MakePipeline();
    RenderTexture* scene = Target(*p, "sceneRT").get();
    EXPECT_EQ(scene->antiAliasing(), 1);
    p->msaa = MSAA::MSAA_4X;
    p->_Refresh();
    EXPECT_EQ(Target(*p, "sceneRT").get(), scene);
    // The sample count is changed on the existing object and limited to what the device supports:
    // 4 where the maximum is 8, but 1 where the maximum is 1.
    EXPECT_EQ(scene->antiAliasing(), std::min(4, SystemInfo::maxRenderTextureSamples()));
    // A new size does give a new object.
    p->resolution = Q::Low;
    p->_Refresh();
    EXPECT_NE(Target(*p, "sceneRT").get(), scene);
    EXPECT_EQ(Target(*p, "sceneRT")->width(), 1066);
}

TEST_F(RenderPipelineTest, ResizeRefreshesExactlyOnceOnTheNextFrame)
{
    auto* p = MakePipeline([](RenderPipeline& r) { r.resolution = Q::Mid; });
    RunFrames(3);
    RenderTexture* scene = Target(*p, "sceneRT").get();
    RunFrames(5);
    EXPECT_EQ(Target(*p, "sceneRT").get(), scene) << "a steady screen refreshes nothing";

    Screen::SetResolution(1080, 2400);  // the device turns
    RunFrames(1);
    ASSERT_NE(Target(*p, "sceneRT").get(), scene);
    // Mid means 720 lines, so the turned screen gives a width of 1080 * 720 / 2400 = 324.
    EXPECT_EQ(Target(*p, "sceneRT")->width(), 324);
    EXPECT_EQ(Target(*p, "sceneRT")->height(), 720);
    // A refresh that keeps its targets releases their storage: frames after the first leave it in place.
    RunFrames(1);
    RenderTexture* turned = Target(*p, "sceneRT").get();
    ASSERT_TRUE(turned->IsCreated());
    RunFrames(3);
    EXPECT_EQ(Target(*p, "sceneRT").get(), turned);
    EXPECT_TRUE(turned->IsCreated());
}

TEST_F(RenderPipelineTest, HelperCamerasAreCreatedHiddenOnce)
{
    Camera* mainCam = nullptr;
    // The camera is set up inside the callback because the pipeline reads it during creation.
    // Occlusion culling and HDR are turned on here to show that the pipeline turns them off, and
    // the lens values are unusual so that the planar camera can only have copied them.
    auto* p = MakePipeline([&](RenderPipeline& r) {
        mainCam = r.GetComponent<Camera>();
        mainCam->depth = 3;
        mainCam->cullingMask = -1;
        mainCam->fieldOfView = 40;
        mainCam->nearClipPlane = 0.5f;
        mainCam->farClipPlane = 200;
        mainCam->useOcclusionCulling = true;
        mainCam->allowHDR = true;
    });
    EXPECT_EQ(Inspector::mainCamera(*p), mainCam);
    EXPECT_EQ(mainCam->cullingMask & (1 << 30), 0) << "the main camera never draws layer 30";
    // Together with the line above, this shows that bit 30 is the only one removed from the mask:
    // putting it back gives -1 again.
    EXPECT_EQ(mainCam->cullingMask | (1 << 30), -1);
    EXPECT_EQ(mainCam->renderingPath, RenderingPath::Forward);
    EXPECT_FALSE(mainCam->useOcclusionCulling);
    EXPECT_FALSE(mainCam->allowHDR);
    EXPECT_FALSE(mainCam->allowMSAA);

    Camera* display = Inspector::displayCamera(*p);
    Camera* planar = Inspector::planarCamera(*p);
    ASSERT_NE(display, nullptr);
    ASSERT_NE(planar, nullptr);
    EXPECT_EQ(display->gameObject()->name(), "Display Camera");
    EXPECT_EQ(planar->gameObject()->name(), "Planar Camera");
    for (Camera* c : {display, planar}) {
        EXPECT_EQ(c->gameObject()->hideFlags, HideFlags::HideAndDontSave);
        EXPECT_EQ(c->clearFlags, CameraClearFlags::SolidColor);
        EXPECT_EQ(c->renderingPath, RenderingPath::Forward);
    }
    EXPECT_EQ(display->cullingMask, 0);
    // One more than the main camera's depth of 3. The sum is taken when the display camera is
    // made, which is why it stays 4 after the main camera moves to 10, and why a replacement made
    // later gets 11.
    EXPECT_FLOAT_EQ(display->depth, 4.0f);
    EXPECT_NE(display->gameObject()->GetComponent<Display>(), nullptr);
    EXPECT_FALSE(planar->enabled());
    EXPECT_EQ(planar->cullingMask, 1 << 30);
    EXPECT_EQ(planar->backgroundColor, Color(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(planar->fieldOfView, 40);
    EXPECT_FLOAT_EQ(planar->nearClipPlane, 0.5f);
    EXPECT_FLOAT_EQ(planar->farClipPlane, 200);
    EXPECT_FLOAT_EQ(planar->aspect(), mainCam->aspect());

    // Later refreshes keep them; a later depth change of the main camera does not move the display camera.
    mainCam->depth = 10;
    mainCam->cullingMask = -1;
    p->_Refresh();
    EXPECT_EQ(Inspector::displayCamera(*p), display);
    EXPECT_EQ(Inspector::planarCamera(*p), planar);
    EXPECT_FLOAT_EQ(display->depth, 4.0f);
    EXPECT_EQ(mainCam->cullingMask, -1) << "the mask is cleared only when the main camera is acquired";
    // They belong to no scene; the enabled cameras are the main and the one display camera.
    EXPECT_EQ(display->gameObject()->scene(), nullptr);
    EXPECT_EQ(planar->gameObject()->scene(), nullptr);
    // The planar camera is not counted, because enablePlanarFX is off and it is therefore
    // disabled.
    EXPECT_EQ(Camera::allCamerasCount(), 2);

    // A destroyed helper camera is made again.
    Destroy(display->gameObject());
    RunFrames(1);
    p->_Refresh();
    ASSERT_NE(Inspector::displayCamera(*p), nullptr);
    EXPECT_FLOAT_EQ(Inspector::displayCamera(*p)->depth, 11.0f);
}

// The settings differ on purpose from what the pipeline gives cameras it makes itself, such as
// mask 0 for display and layer 30 for planar. If the pipeline configured a found camera like a new
// one, the checks below would fail.
TEST_F(RenderPipelineTest, CamerasFoundByNameKeepTheirSettings)
{
    GameObject* displayGo = GameObject::Create("Display Camera");
    auto* display = displayGo->AddComponent<Camera>();
    display->depth = 7;
    display->cullingMask = 3;
    displayGo->AddComponent<Display>();
    GameObject* planarGo = GameObject::Create("Planar Camera");
    auto* planar = planarGo->AddComponent<Camera>();
    planar->cullingMask = 5;
    planar->fieldOfView = 25;
    size_t before = SceneManager::GetActiveScene().GetAllGameObjects().size();

    auto* p = MakePipeline([](RenderPipeline& r) { r.enablePlanarFX = true; });
    EXPECT_EQ(SceneManager::GetActiveScene().GetAllGameObjects().size(), before + 1) << "no hidden cameras";
    EXPECT_EQ(Inspector::displayCamera(*p), display);
    EXPECT_EQ(Inspector::planarCamera(*p), planar);
    EXPECT_FLOAT_EQ(display->depth, 7);
    EXPECT_EQ(display->cullingMask, 3);
    EXPECT_TRUE(planar->enabled());
    EXPECT_EQ(planar->cullingMask, 5);
    EXPECT_FLOAT_EQ(planar->fieldOfView, 25);
    // What the flags ask is still given to them.
    EXPECT_EQ(displayGo->GetComponent<Display>()->blitMaterial.get(), Inspector::finalMergeMat(*p));
    EXPECT_EQ(planar->targetTexture(), Target(*p, "mirrorShadowRT").get());
}

// A matching name is not enough: the object must also have a Camera. Otherwise the pipeline makes
// its own hidden camera and does not add one to the object it found.
TEST_F(RenderPipelineTest, DisplayCameraObjectWithoutCameraIsIgnored)
{
    GameObject* impostor = GameObject::Create("Display Camera");
    auto* p = MakePipeline();
    Camera* display = Inspector::displayCamera(*p);
    ASSERT_NE(display, nullptr);
    EXPECT_NE(display->gameObject(), impostor);
    EXPECT_EQ(display->gameObject()->hideFlags, HideFlags::HideAndDontSave);
}

// The other half of the lookup: a camera that is found but lacks a Display component is used and
// gets the component added, since that is what holds the blit material.
TEST_F(RenderPipelineTest, DisplayCameraFoundWithoutDisplayGetsOne)
{
    GameObject* go = GameObject::Create("Display Camera");
    go->AddComponent<Camera>();
    auto* p = MakePipeline();
    ASSERT_NE(go->GetComponent<Display>(), nullptr);
    EXPECT_EQ(go->GetComponent<Display>()->blitMaterial.get(), Inspector::finalMergeMat(*p));
}

TEST_F(RenderPipelineTest, MissingShaderStopsTheCreation)
{
    // One shader is replaced per round and the others are left alone, so each of the five is shown
    // to be required on its own.
    for (const char* file : {"Bloom.shader", "FinalMerge.shader", "Planar_plane.shader", "Planar_mirror.shader", "Planar_blur.shader"}) {
        SCOPED_TRACE(file);
        UseShaders({{file, ""}}, std::string("without ") + file);
        // The errors are compared as a complete list further down, so messages from the previous
        // round must be gone.
        log->Clear();
        auto* p = MakePipeline([](RenderPipeline& r) {
            r.GetComponent<Camera>()->clearFlags = CameraClearFlags::SolidColor;
            r.GetComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
        });
        GameObject* go = p->gameObject();
        // The pipeline component is destroyed by the time the next frame ends, and p must not be
        // used after that. The reference does not keep it alive but can tell that it has died, and
        // go gives access to the camera, which survives.
        Ref<RenderPipeline> ref(p);
        EXPECT_FALSE(Shader::IsKeywordEnabled("POSTFX_ON"));
        EXPECT_EQ(Inspector::displayCamera(*p), nullptr);
        RunFrames(1);
        EXPECT_FALSE(ref.alive());
        // Nothing more: no other error, no hidden camera, and the camera draws to the screen as it is.
        std::vector<std::string> errors;
        for (const LogEntry& e : log->entries())
            if (e.level == LogLevel::Error) errors.push_back(e.text);
        // The text must match the logged message letter for letter, including its spelling, and
        // comparing whole lists also rules out a second error.
        EXPECT_EQ(errors, std::vector<std::string>{"[RenderPipline] is not completed"});
        EXPECT_FALSE(Shader::IsKeywordEnabled("POSTFX_ON"));
        EXPECT_EQ(Camera::allCamerasCount(), 1);
        EXPECT_EQ(GameObject::Find("Planar Camera"), nullptr);
        EXPECT_EQ(go->GetComponent<Camera>()->targetTexture(), nullptr);
        EXPECT_TRUE(test::ColorNear(ScreenTarget::ReadPixel(Screen::width() / 2, Screen::height() / 2),
                                    Color(0, 0, 1, 1)));
        Destroy(go);
        RunFrames(1);
    }
}

TEST_F(RenderPipelineTest, DestructionTurnsPostProcessingOff)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enableBloom = true;
        r.enablePlanarFX = true;
    });
    // Fetched before the destruction, as the pipeline can't be asked afterwards. Only the
    // component is destroyed, so its game object and main camera remain and can be checked.
    Camera* main = Inspector::mainCamera(*p);
    Camera* display = Inspector::displayCamera(*p);
    RenderTexture* mirror = Target(*p, "mirrorShadowRT").get();
    Destroy(p);
    RunFrames(1);
    EXPECT_FALSE(On("POSTFX_ON"));
    EXPECT_FALSE(On("BLOOM_ON"));
    EXPECT_EQ(Shader::GetGlobalTexture("sceneRT"), nullptr);
    EXPECT_EQ(main->targetTexture(), nullptr);
    EXPECT_FALSE(display->enabled());
    EXPECT_EQ(display->gameObject()->GetComponent<Display>()->blitMaterial.get(), nullptr);
    // Planar state stays as its flags say.
    EXPECT_TRUE(On("PLANAR_ON"));
    EXPECT_EQ(Shader::GetGlobalTexture("mirrorShadowRES"), mirror);
}

TEST_F(RenderPipelineTest, EditsInTheEditorRefresh)
{
    Application::SetEditor(true);
    auto* p = MakePipeline();
    p->enableHDR = true;
    // Applies the changed field at once: there is no _Refresh() call and no frame before the
    // checks.
    p->NotifyEdited();
    EXPECT_TRUE(On("HDR_ON"));
    EXPECT_EQ(Target(*p, "sceneRT")->format(), SystemInfo::defaultHDRFormat());
}

TEST_F(RenderPipelineTest, FieldsAreReadFromSceneFiles)
{
    // Enums are stored as their numeric values: 0 is Low, and the MSAA values equal their sample
    // counts, 2 and 4. Renumbering either enum would change the meaning of saved scenes.
    ASSERT_TRUE(SceneManager::LoadSceneFromText("s", R"({"objects":[{"id":1,"name":"Cam","components":[
        {"type":"Camera","fields":{}},
        {"type":"RenderPipeline","fields":{"postFX":true,"resolution":0,"msaa":2,"fxaa":true,"enableHDR":true,
         "enableBloom":true,"highQuality":true,"enablePlanarFX":true,"msaaPlanarRT":4,"blurPlanarFX":true}}]}]})",
                                                LoadSceneMode::Single));
    auto* p = GameObject::Find("Cam")->GetComponent<RenderPipeline>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->resolution, Q::Low);
    EXPECT_EQ(p->msaa, MSAA::MSAA_2X);
    EXPECT_EQ(p->msaaPlanarRT, MSAA::MSAA_4X);
    EXPECT_TRUE(p->fxaa && p->enableHDR && p->enableBloom && p->highQuality && p->enablePlanarFX && p->blurPlanarFX);
    // The stored values were in place when the creation hook ran.
    EXPECT_EQ(Target(*p, "sceneRT")->width(), 1066);
    EXPECT_TRUE(Target(*p, "mirrorShadowBlurRT").alive());
}

TEST_F(RenderPipelineTest, EnumFieldsAreReadByNameToo)
{
    // The argument is spliced in after a trailing comma, so it must hold at least one field for
    // the text to stay valid JSON. Planar reflection is always on because the mirror target is
    // needed to check msaaPlanarRT.
    auto scene = [](const std::string& fields) {
        return R"({"objects":[{"id":1,"name":"Cam","components":[{"type":"Camera","fields":{}},
            {"type":"RenderPipeline","fields":{"enablePlanarFX":true,)" + fields + "}}]}]}";
    };
    ASSERT_TRUE(SceneManager::LoadSceneFromText(
        "s", scene(R"("resolution":"Mid","msaa":"MSAA_4X","msaaPlanarRT":"MSAA_8X")"), LoadSceneMode::Single));
    auto* p = GameObject::Find("Cam")->GetComponent<RenderPipeline>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->resolution, Q::Mid);
    EXPECT_EQ(p->msaa, MSAA::MSAA_4X);
    EXPECT_EQ(p->msaaPlanarRT, MSAA::MSAA_8X);
    ExpectSize(*p, "sceneRT", 1600, 720);
    EXPECT_EQ(Target(*p, "mirrorShadowRT")->antiAliasing(), 8);

    // A name the pipeline does not know fails the scene like any other bad field.
    log->Clear();
    EXPECT_FALSE(SceneManager::LoadSceneFromText("bad", scene(R"("resolution":"Ultra")"), LoadSceneMode::Single));
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_NE(log->entries()[0].text.find("field 'resolution': unknown name 'Ultra'"), std::string::npos)
        << log->entries()[0].text;
    // The failed load was in single mode, yet the scene loaded before it is still the active one:
    // a bad field does not cost the caller the current scene.
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "s");
}

TEST_F(RenderPipelineTest, WidthAndHeightWithoutPostProcessing)
{
    Screen::Reset(1280, 720);
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.postFX = false;
        // Low would give 853x480 on this screen. Getting 1280x720 shows that the quality has no
        // effect while post-processing is off.
        r.resolution = Q::Low;
    });
    EXPECT_EQ(p->width(), 1280);
    EXPECT_EQ(p->height(), 720);
    EXPECT_EQ(Inspector::mainCamera(*p)->targetTexture(), nullptr);
    // The display camera is created even though nothing uses it yet, and is merely disabled.
    EXPECT_FALSE(Inspector::displayCamera(*p)->enabled());
    RenderPipeline::SetFogParams(1, 2, 3, 4);  // accepted, no effect
    EXPECT_EQ(p->width(), 1280);
}

}  // namespace
