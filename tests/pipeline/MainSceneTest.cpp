#include "PipelineFixture.h"

#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/Scene.h>

#include <fstream>
#include <sstream>

using namespace korel;
using VarnelShading::PlanarReflection;
using VarnelShading::RenderPipeline;
using VarnelShading::SceneEntry;

namespace {

// The scene's game components come with the logic module, which this test does not load; rendering needs none
// of them, so stand-ins of the same names are registered.
class GameMainStandIn : public Component {
public:
    std::string greeting;
};
KOREL_REGISTER_COMPONENT(GameMainStandIn, "GameMain", [](auto& f) { f.Field("greeting", &GameMainStandIn::greeting); });
// The same for the logic module's post-processing demo component.
class PostFxDemoStandIn : public Component {};
KOREL_REGISTER_COMPONENT(PostFxDemoStandIn, "PostFxDemo", nullptr);
class NativeDemoStandIn : public Component {
public:
    std::string message;
    float fadeTime = 0;
};
KOREL_REGISTER_COMPONENT(NativeDemoStandIn, "NativeDemo", [](auto& f) {
    f.Field("message", &NativeDemoStandIn::message).Field("fadeTime", &NativeDemoStandIn::fadeTime);
});

class MainSceneTest : public test::PipelineTest {};

TEST_F(MainSceneTest, DemoSceneRendersThroughThePipeline)
{
    std::ifstream in(std::string(KOREL_SOURCE_DIR) + "/demo/package/Data/Scenes/MainScene.scene");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(SceneManager::LoadSceneFromText("MainScene", text.str(), LoadSceneMode::Single));
    RunFrames(3);
    for (const LogEntry& e : log->entries()) EXPECT_NE(e.level, LogLevel::Error) << e.text;

    auto* p = GameObject::Find("Main Camera")->GetComponent<RenderPipeline>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->resolution, RenderPipeline::Quality::High);
    EXPECT_TRUE(p->enableHDR && p->enableBloom && p->highQuality && p->enablePlanarFX && p->blurPlanarFX);
    EXPECT_EQ(p->width(), 2400);
    EXPECT_EQ(p->height(), 1080);
    for (const char* k : {"POSTFX_ON", "HDR_ON", "BLOOM_ON", "HQ_BLOOM", "PLANAR_ON", "LUT_3D"})
        EXPECT_TRUE(Shader::IsKeywordEnabled(k)) << k;

    GameObject* plane = nullptr;
    for (GameObject* go : SceneManager::GetActiveScene().GetAllGameObjects())
        if (go->GetComponent<PlanarReflection>()) plane = go;
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->layer, 30);
    EXPECT_EQ(VarnelShading::PlanarReflectionInspector::Entries(*plane->GetComponent<PlanarReflection>()).size(), 2u);
    EXPECT_GT(VarnelShading::RenderPipelineInspector::agents(*p).commandCount(), 0);

    // The grading curve is not the identity: a dark input is lifted.
    auto* look = GameObject::Find("Scene Entry")->GetComponent<SceneEntry>();
    ASSERT_NE(look, nullptr);
    EXPECT_GT(look->blueHDRChannel->Evaluate(0), 0.05f);

    // Merged to the screen: the orange cube's glow spreads beyond it.
    EXPECT_GT(ScreenTarget::ReadPixel(980, 606).r, 0.95f);  // the cube
    EXPECT_GT(ScreenTarget::ReadPixel(820, 606).r, 0.5f);   // its halo, beyond its left edge
    EXPECT_LT(ScreenTarget::ReadPixel(400, 606).r, 0.3f);   // the floor further off
}

}  // namespace
