#include "PipelineFixture.h"

#include <korel/core/Transform.h>
#include <korel/scene/Scene.h>

using namespace korel;
using VarnelShading::PlanarReflection;
using VarnelShading::RenderPipeline;
using VarnelShading::SceneEntry;

namespace {

// Frames rendered through the demo's pipeline shaders, read back from the screen.
class RenderedFramesTest : public test::PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        Screen::Reset(480, 216);
        UseShaders({{"Flat.shader", test::kFlatShader}});
    }
    RenderPipeline* MainCamera(const std::function<void(RenderPipeline&)>& configure)
    {
        return MakePipeline([&](RenderPipeline& r) {
            auto* cam = r.GetComponent<Camera>();
            cam->clearFlags = CameraClearFlags::SolidColor;
            cam->backgroundColor = {0, 0, 0, 1};
            configure(r);
        });
    }
    // A scene look that leaves colours as they are (straight channel curves, no combining).
    SceneEntry* NeutralLook(const std::function<void(SceneEntry&)>& configure = {})
    {
        GameObject* go = GameObject::Create("Scene Entry");
        go->SetActive(false);
        auto* e = go->AddComponent<SceneEntry>();
        e->combinedRGB = false;
        e->combinedHDRRGB = false;
        if (configure) configure(*e);
        go->SetActive(true);
        return e;
    }
    // The screen pixel that a world point lands on through `cam`.
    static std::pair<int, int> Project(const Camera& cam, Vector3 p)
    {
        Vector4 clip = cam.projectionMatrix() * (cam.worldToCameraMatrix() * Vector4(p.x, p.y, p.z, 1));
        float x = (clip.x / clip.w * 0.5f + 0.5f) * float(Screen::width());
        float y = (clip.y / clip.w * 0.5f + 0.5f) * float(Screen::height());
        return {int(x), int(y)};
    }
};

TEST_F(RenderedFramesTest, BloomSpreadsLightBeyondABrightObject)
{
    NeutralLook();
    auto* p = MainCamera([](RenderPipeline& r) {
        r.resolution = RenderPipeline::Quality::VeryHigh;
        r.enableHDR = true;
        r.enableBloom = true;
        r.highQuality = true;
    });
    // A bright square of 0.6 units at 10 units: about 31 pixels wide on this screen, centred.
    MeshObject("bright", {0, 0, 10}, {0.6f, 0.6f, 1}, Flat({8, 8, 8, 1}));
    RunFrames(2);
    const int cx = Screen::width() / 2, cy = Screen::height() / 2;
    Color centre = ScreenTarget::ReadPixel(cx, cy);
    Color nearby = ScreenTarget::ReadPixel(cx + 30, cy);  // about 15 pixels beyond the square's edge
    Color corner = ScreenTarget::ReadPixel(2, 2);
    EXPECT_GT(centre.r, 0.9f);
    EXPECT_GT(nearby.r, 0.05f) << "the halo reaches past the object";
    EXPECT_LT(nearby.r, centre.r);
    EXPECT_LT(corner.r, 0.01f);

    // The same frame without bloom: black beside the square.
    p->enableHDR = false;
    p->enableBloom = false;
    p->_Refresh();
    RunFrames(1);
    EXPECT_LT(ScreenTarget::ReadPixel(cx + 30, cy).r, 0.01f);
    EXPECT_GT(ScreenTarget::ReadPixel(cx, cy).r, 0.99f);
}

TEST_F(RenderedFramesTest, PlaneShowsTheMirroredObject)
{
    NeutralLook();
    auto* p = MainCamera([](RenderPipeline& r) {
        r.resolution = RenderPipeline::Quality::VeryHigh;
        r.enablePlanarFX = true;
    });
    Camera* cam = p->GetComponent<Camera>();
    cam->transform()->SetPosition({0, 2, -6});
    cam->transform()->SetEulerAngles({15, 0, 0});

    // The floor the main camera sees shows only the mirror image; the layer-30 plane only triggers the queueing.
    GameObject* floor = MeshObject("floor", {0, 0, 0}, {20, 20, 1},
                                   MaterialOf("Planar_plane", {{"_Color", {0, 0, 0, 1}}, {"_Reflectivity", {1, 0, 0, 0}}}));
    floor->transform()->SetEulerAngles({90, 0, 0});
    GameObject* agent = MeshObject("red cube mirror", {0, 1.2f, 0}, {1, 1, 1},
                                   MaterialOf("Planar_mirror", {{"_Color", {1, 0, 0, 1}}, {"_Emission", {0.6f, 0, 0, 1}}}),
                                   0, "Cube");
    agent->SetActive(false);
    GameObject* plane = MeshObject("plane", {0, 0, 0}, {20, 20, 1}, MaterialOf("Demo/PlanarMask", {}), 30);
    plane->transform()->SetEulerAngles({90, 0, 0});
    plane->SetActive(false);
    plane->AddComponent<PlanarReflection>()->staticAgents = {RefTo(agent)};
    plane->SetActive(true);
    RunFrames(2);

    auto [mx, my] = Project(*cam, {0, -1.2f, 0});  // where the reflection of the cube's centre lies
    auto [ox, oy] = Project(*cam, {3, 0, 0});      // floor away from it
    Color mirrored = ScreenTarget::ReadPixel(mx, my);
    EXPECT_GT(mirrored.r, 0.5f);
    EXPECT_LT(mirrored.g, 0.05f);
    EXPECT_LT(ScreenTarget::ReadPixel(ox, oy).r, 0.05f);
    // Nothing red where the cube itself would be: only its reflection is drawn.
    auto [cx, cy] = Project(*cam, {0, 1.2f, 0});
    EXPECT_LT(ScreenTarget::ReadPixel(cx, cy).r, 0.05f);

    // Planar reflection off: the floor keeps its own colour.
    p->enablePlanarFX = false;
    p->_Refresh();
    RunFrames(1);
    EXPECT_LT(ScreenTarget::ReadPixel(mx, my).r, 0.05f);
}

// The pipeline's hidden helper cameras are not saved with a scene: a single-mode load leaves them, so a
// pipeline on a camera kept across loads goes on drawing without a refresh.
TEST_F(RenderedFramesTest, APipelineKeptAcrossASingleModeLoadGoesOnDrawing)
{
    NeutralLook();
    auto* p = MainCamera([](RenderPipeline& r) { r.resolution = RenderPipeline::Quality::VeryHigh; });
    SceneManager::DontDestroyOnLoad(p->gameObject());
    SceneManager::DontDestroyOnLoad(MeshObject("green", {0, 0, 5}, {50, 50, 1}, Flat({0, 1, 0, 1})));
    RunFrames(1);
    const int cx = Screen::width() / 2, cy = Screen::height() / 2;
    EXPECT_TRUE(test::ColorNear(ScreenTarget::ReadPixel(cx, cy), Color(0, 1, 0, 1)));
    ASSERT_TRUE(SceneManager::LoadSceneFromText("Next", R"({"objects": []})", LoadSceneMode::Single));
    RunFrames(1);
    EXPECT_TRUE(test::ColorNear(ScreenTarget::ReadPixel(cx, cy), Color(0, 1, 0, 1)));
}

// On an OpenGL ES 2 device the pipeline gets what such a device gives: 8-bit targets for its HDR image and
// no multisampling, and it still draws the frame.
TEST_F(RenderedFramesTest, AnOpenGLES2DeviceGivesEightBitTargetsWithoutMultisampling)
{
    for (bool gles2 : {false, true}) {
        SCOPED_TRACE(gles2 ? "OpenGL ES 2" : "OpenGL ES 3");
        GraphicsSettings::SetEmulateGLES2(gles2);
        NeutralLook();
        auto* p = MainCamera([](RenderPipeline& r) {
            r.resolution = RenderPipeline::Quality::VeryHigh;
            r.enableHDR = true;
            r.highQuality = true;
            r.msaa = RenderPipeline::MSAA::MSAA_4X;
        });
        GameObject* bright = MeshObject("bright", {0, 0, 5}, {50, 50, 1}, Flat({4, 2, 0.5f, 1}));
        RunFrames(1);
        RenderTexture* scene = Target(*p, "sceneRT").get();
        EXPECT_EQ(scene->format(), gles2 ? RenderTextureFormat::ARGB32 : RenderTextureFormat::ARGBHalf);
        EXPECT_EQ(Target(*p, "bloomSetup")->format(), scene->format());
        EXPECT_EQ(scene->antiAliasing(), gles2 ? 1 : std::min(4, SystemInfo::maxRenderTextureSamples()));
        Color inScene = scene->ReadPixel(scene->width() / 2, scene->height() / 2);
        EXPECT_NEAR(inScene.r, gles2 ? 1.0f : 4.0f, 0.01f) << "an 8-bit target holds no value above 1";
        EXPECT_NEAR(inScene.b, 0.5f, 0.01f);
        Color onScreen = ScreenTarget::ReadPixel(Screen::width() / 2, Screen::height() / 2);
        EXPECT_GT(onScreen.r, 0.5f);
        p->_Refresh();
        EXPECT_EQ(Target(*p, "sceneRT").get(), scene);
        Destroy(p->gameObject());
        Destroy(bright);
        for (GameObject* go : SceneManager::GetActiveScene().GetAllGameObjects())
            if (go->name() == "Scene Entry") Destroy(go);
        RunFrames(1);
    }
}

TEST_F(RenderedFramesTest, GradingChangesColoursAsTheCurvesSay)
{
    struct Case {
        const char* name;
        bool strips;
        bool hdr;
    };
    for (Case c : {Case{"volume", false, false}, Case{"strip", true, false}, Case{"HDR volume", false, true},
                   Case{"HDR strip", true, true}}) {
        SCOPED_TRACE(c.name);
        GraphicsSettings::SetNo3DTextures(c.strips);
        SceneEntry* look = NeutralLook([](SceneEntry& e) {
            e.redChannel = std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 1));
            e.blueChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 1, 0.2f));
            e.redHDRChannel = std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 0));
            e.greenHDRChannel = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 1, 1, 0));
        });
        auto* p = MainCamera([&](RenderPipeline& r) {
            r.resolution = RenderPipeline::Quality::Low;
            r.enableHDR = c.hdr;
        });
        MeshObject("grey", {0, 0, 5}, {50, 50, 1}, Flat({0.5f, 0.5f, 0.5f, 1}));
        RunFrames(2);
        Color px = ScreenTarget::ReadPixel(Screen::width() / 2, Screen::height() / 2);
        if (!c.hdr) {
            EXPECT_NEAR(px.r, 1.0f, 0.02f);
            EXPECT_NEAR(px.g, 0.5f, 0.02f);
            EXPECT_NEAR(px.b, 0.1f, 0.02f);
        } else {
            // Tone mapped first, then the HDR curves: red off, green inverted, blue straight.
            EXPECT_LT(px.r, 0.02f);
            EXPECT_NEAR(px.g, 1.0f - px.b, 0.03f);
            EXPECT_GT(px.b, 0.3f);
        }
        Destroy(p->gameObject());
        Destroy(look->gameObject());
        for (GameObject* go : SceneManager::GetActiveScene().GetAllGameObjects())
            if (go->name() == "grey") Destroy(go);
        RunFrames(1);
    }
}

}  // namespace
