/*
 * Builds a scene as JSON text in which every object is the child of the one before, loads it, and
 * checks placement, activation and unloading at 60000 levels. DepthProbe components at three
 * depths count their hooks through g_counts into the fixture's HookCounts. The counters are never
 * cleared during the test, so later expectations are running totals.
 */
#include "support/EngineTest.h"

#include <korel/core/GameObject.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/Scene.h>

#include <string>

using namespace korel;

namespace {

struct HookCounts {
    int awake = 0, enable = 0, disable = 0, destroy = 0;
};
// Null outside a running test, and the probes check it before counting.
HookCounts* g_counts = nullptr;

class DepthProbe : public Component {
public:
    void Awake() override { if (g_counts) ++g_counts->awake; }
    void OnEnable() override { if (g_counts) ++g_counts->enable; }
    void OnDisable() override { if (g_counts) ++g_counts->disable; }
    void OnDestroy() override { if (g_counts) ++g_counts->destroy; }
};
// The registered name is what the "type" in the scene text refers to.
KOREL_REGISTER_COMPONENT(DepthProbe, "DepthProbe", nullptr);

class DeepHierarchy : public test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        g_counts = &counts;
    }
    void TearDown() override
    {
        // The base teardown comes first, so that a hook it triggers still finds the counters,
        // which belong to this fixture.
        EngineTest::TearDown();
        g_counts = nullptr;
    }
    HookCounts counts;
};

// Each level one unit above its parent; probes at the top, the middle and the bottom.
std::string ChainScene(int levels)
{
    // With three levels, object 1 reads {"id": 1, "name": "level1", "parent": 0, ...} and gets a
    // probe, as 3 / 2 = 1. A parent is written before its child.
    std::string text = R"({"objects": [)";
    for (int i = 0; i < levels; ++i) {
        if (i) text += ",";
        text += R"({"id": )" + std::to_string(i) + R"(, "name": "level)" + std::to_string(i) + '"';
        if (i) text += R"(, "parent": )" + std::to_string(i - 1);
        text += R"(, "transform": {"position": [0, 1, 0]})";
        if (i == 0 || i == levels / 2 || i == levels - 1) text += R"(, "components": [{"type": "DepthProbe"}])";
        text += "}";
    }
    return text + "]}";
}

}  // namespace

// Scene files come from downloaded archives: however deep their tree, loading, activating, placing and unloading
// it must not exhaust the stack.
TEST_F(DeepHierarchy, ASixtyThousandLevelSceneLoadsActivatesAndUnloads)
{
    const int levels = 60000;
    ASSERT_TRUE(SceneManager::LoadSceneFromText("Deep", ChainScene(levels), LoadSceneMode::Single));
    EXPECT_EQ(counts.awake, 3);
    EXPECT_EQ(counts.enable, 3);
    // Both ends are looked up while active, since Find passes over objects that are inactive in
    // the hierarchy.
    GameObject* bottom = GameObject::Find("level" + std::to_string(levels - 1));
    ASSERT_NE(bottom, nullptr);
    // Sixty thousand steps of 1 add up exactly, as a float holds whole numbers up to 2^24.
    EXPECT_EQ(bottom->transform()->position(), (Vector3{0, float(levels), 0}));
    EXPECT_EQ(bottom->transform()->lossyScale(), (Vector3{1, 1, 1}));

    GameObject* top = GameObject::Find("level0");
    ASSERT_NE(top, nullptr);
    top->SetActive(false);
    EXPECT_EQ(counts.disable, 3);
    EXPECT_FALSE(bottom->activeInHierarchy());
    top->SetActive(true);
    // Three from the load and three from switching the top back on.
    EXPECT_EQ(counts.enable, 6);
    EXPECT_TRUE(bottom->activeInHierarchy());

    // Loading in Single mode replaces the deep scene, and its destroy hooks have run by the time
    // the call returns.
    ASSERT_TRUE(SceneManager::LoadSceneFromText("Empty", R"({"objects": []})", LoadSceneMode::Single));
    EXPECT_EQ(counts.destroy, 3);
    EXPECT_EQ(GameObject::Find("level0"), nullptr);
}
