// The global switch, the registry of layers it keeps, resources by name and per-camera target names.
#include "PostProcessFixture.h"

#include <vector>

namespace pp_test {
namespace {

// Filled by the hooks below in call order. Tests clear it just before the step they examine, so
// that the hooks from building the scene do not count.
std::vector<std::string> s_hooks;

// Records its enable and disable hooks.
class RecordingLayer : public PostProcessLayer {
public:
    void OnEnable() override
    {
        // Logged before the base call: if the base turns the layer off again from inside its
        // enable, the "disable" entry still lands after this one.
        s_hooks.push_back("enable " + gameObject()->name());
        PostProcessLayer::OnEnable();
    }
    void OnDisable() override
    {
        s_hooks.push_back("disable " + gameObject()->name());
        PostProcessLayer::OnDisable();
    }
};

class GlobalSwitchTest : public PostProcessTest {
protected:
    void SetUp() override
    {
        PostProcessTest::SetUp();
        s_hooks.clear();
    }
    static PostProcessManager& M() { return PostProcessManager::instance(); }
    RecordingLayer* Layer(const std::string& name)
    {
        // The camera gets a raw pointer, so the fixture holds the texture until the test object
        // itself goes.
        m_targets.push_back(Target(16, 16));
        return AddLayer<RecordingLayer>(MakeCamera(name, m_targets.back().get(), Color::black()));
    }
    // Reduces the registry's references to plain pointers, in the same order and with duplicates
    // kept, so that whole lists can be compared with ==.
    static std::vector<PostProcessLayer*> Live(const std::vector<Ref<PostProcessLayer>>& list)
    {
        std::vector<PostProcessLayer*> out;
        for (auto& r : list) out.push_back(r.get());
        return out;
    }

private:
    std::vector<Ref<RenderTexture>> m_targets;
};

TEST_F(GlobalSwitchTest, OffAndOnAgainWithTwoLayers)
{
    auto* a = Layer("A");
    auto* b = Layer("B");
    // Layers are listed in the order in which they were enabled.
    EXPECT_EQ(Live(M().activePostProcessLayers()), (std::vector<PostProcessLayer*>{a, b}));
    s_hooks.clear();

    M().SetSupportGlobalPostProcess(false);
    // Switching off works from the back of the active list, so B goes before A and the list of
    // switched-off layers reads B, A.
    EXPECT_EQ(s_hooks, (std::vector<std::string>{"disable B", "disable A"}));
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(b->enabled());
    EXPECT_TRUE(M().activePostProcessLayers().empty());
    EXPECT_EQ(Live(M().deactivePostProcessLayers()), (std::vector<PostProcessLayer*>{b, a}));

    s_hooks.clear();
    M().SetSupportGlobalPostProcess(true);
    // Switching on takes the switched-off list from its front, so B comes back first. One round
    // trip therefore reverses the active order, from A, B to B, A.
    EXPECT_EQ(s_hooks, (std::vector<std::string>{"enable B", "enable A"}));
    EXPECT_TRUE(a->enabled() && b->enabled());
    EXPECT_TRUE(M().deactivePostProcessLayers().empty());
    EXPECT_EQ(Live(M().activePostProcessLayers()), (std::vector<PostProcessLayer*>{b, a}));
}

TEST_F(GlobalSwitchTest, WritingTheCurrentValueDoesNothing)
{
    struct Case {
        bool start, write;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        auto* a = Layer("A");
        M().SetSupportGlobalPostProcess(c.start);
        // Snapshots taken after the first write, so what follows measures the second, redundant
        // write alone.
        auto active = Live(M().activePostProcessLayers()), deactive = Live(M().deactivePostProcessLayers());
        s_hooks.clear();
        M().SetSupportGlobalPostProcess(c.write);
        EXPECT_TRUE(s_hooks.empty());
        EXPECT_EQ(Live(M().activePostProcessLayers()), active);
        EXPECT_EQ(Live(M().deactivePostProcessLayers()), deactive);
        EXPECT_EQ(a->enabled(), c.start);
        Restart();
    }
}

TEST_F(GlobalSwitchTest, LayerEnabledWhileOffTurnsItselfOff)
{
    auto* a = Layer("A");
    M().SetSupportGlobalPostProcess(false);
    s_hooks.clear();
    a->SetEnabled(true);
    // Not a repeat without effect: the call before left the layer disabled, so this one goes
    // through enable and disable once more.
    a->SetEnabled(true);
    EXPECT_FALSE(a->enabled());
    EXPECT_EQ(s_hooks, (std::vector<std::string>{"enable A", "disable A", "enable A", "disable A"}));
    // One entry from the global switch and one from each refused enable. The list does not filter
    // duplicates.
    EXPECT_EQ(Live(M().deactivePostProcessLayers()), (std::vector<PostProcessLayer*>{a, a, a}));
    EXPECT_TRUE(M().activePostProcessLayers().empty());
    // A new layer is refused the same way.
    auto* b = Layer("B");
    EXPECT_FALSE(b->enabled());
    // The three entries for A plus one for B.
    EXPECT_EQ(M().deactivePostProcessLayers().size(), 4u);

    M().SetSupportGlobalPostProcess(true);
    EXPECT_TRUE(a->enabled() && b->enabled());
    EXPECT_TRUE(M().deactivePostProcessLayers().empty());
    // Each layer is active once however often it was listed.
    EXPECT_EQ(Live(M().activePostProcessLayers()), (std::vector<PostProcessLayer*>{a, b}));
}

TEST_F(GlobalSwitchTest, DestroyedLayerIsSkipped)
{
    auto* a = Layer("A");
    auto* b = Layer("B");
    M().SetSupportGlobalPostProcess(false);
    // A's entry is still in the switched-off list when its object is destroyed. Switching on has
    // to pass over that entry and still reach B.
    DestroyImmediate(a->gameObject());
    s_hooks.clear();
    M().SetSupportGlobalPostProcess(true);
    EXPECT_EQ(s_hooks, (std::vector<std::string>{"enable B"}));
    EXPECT_TRUE(b->enabled());
    EXPECT_EQ(Live(M().activePostProcessLayers()), (std::vector<PostProcessLayer*>{b}));
    RunFrames(1);  // and the frame renders
}

// The switch shows in the picture: the vignette goes while it is off and comes back with it.
TEST_F(GlobalSwitchTest, PictureFollowsTheSwitch)
{
    auto rt = Target(64, 32);
    AddLayer(MakeCamera("Cam", rt.get(), {0.6f, 0.6f, 0.6f, 1}));
    GlobalVolume(VignetteProfile(0.6f, 0.5f));
    RunFrames(1);
    // With intensity 0.6 the corner's distances are about 0.886 and 0.872. Their squares add up to
    // 1.545, which is over 1, so the factor is clamped to 0 and the corner is black, well below
    // 0.3.
    EXPECT_LT(rt->ReadPixel(0, 0).g, 0.3f);
    M().SetSupportGlobalPostProcess(false);
    RunFrames(1);
    // The same corner now shows the plain clear colour, so nothing of the effect is left while the
    // switch is off.
    EXPECT_RGB(rt->ReadPixel(0, 0), Color(0.6f, 0.6f, 0.6f), 2.0f / 255.0f);
    M().SetSupportGlobalPostProcess(true);
    RunFrames(1);
    EXPECT_LT(rt->ReadPixel(0, 0).g, 0.3f);
}

TEST_F(GlobalSwitchTest, TargetNamesPerCamera)
{
    auto* a = Layer("A");
    auto* b = Layer("B");
    for (int i = 0; i < 3; ++i) {
        // Each Get moves on to the next number. Both pools count from 0 on their own, and the
        // camera's name in front keeps their ids apart.
        EXPECT_EQ(a->targetPool()->Get(), Shader::PropertyToID("A_TargetPool" + std::to_string(i)));
        EXPECT_EQ(b->targetPool()->Get(), Shader::PropertyToID("B_TargetPool" + std::to_string(i)));
    }
    a->targetPool()->Reset();
    b->targetPool()->Reset();
    // Both pools have had the same calls, so they stand at the same position and differ by the
    // camera's name alone.
    EXPECT_NE(a->targetPool()->Get(), b->targetPool()->Get());
}

TEST_F(GlobalSwitchTest, ResourcesByNameWhenEnabled)
{
    // A resources folder with the stack's shaders and, later, the asset.
    namespace fs = std::filesystem;
    // A folder of the test's own, because the demo's folder already holds the asset whose absence
    // is checked first.
    fs::path dir = TempDir() / "Resources";
    fs::create_directories(dir / "SceneProfile");
    fs::copy(DemoResourcesFolder() + "/PostProcessing", dir / "Shaders", fs::copy_options::recursive);
    Resources::SetFolder(dir.string());

    // Without the asset the layer keeps what it was given, and nothing is logged.
    auto own = StackResources();
    Camera* cam = MakeCamera("A", nullptr, Color::black());
    auto* layer = AddLayer(cam);
    // Resources are looked up in the enable hook, so the layer is turned off, given its own set,
    // and turned on to run the hook with that set in place.
    layer->SetEnabled(false);
    layer->SetPostProcessResources(own);
    layer->SetEnabled(true);
    EXPECT_EQ(layer->resources(), own.get());
    // The message after << is evaluated only when the check fails, so Texts()[0] is not read while
    // the log is empty.
    EXPECT_TRUE(log->entries().empty()) << log->Texts()[0];

    // With it, every enable adopts it.
    std::ofstream(dir / "SceneProfile" / "PostProcessResources.asset")
        << R"({"shaders": {"copyStd": "PostProcessing/CopyStd", "uber": "PostProcessing/Uber", "colorGhost": "PostProcessing/ColorGhost"}})";
    // The stream above was a temporary and closed at the end of its statement, so the whole asset
    // is on disk before the layer looks for it.
    layer->SetEnabled(false);
    layer->SetEnabled(true);
    // An ASSERT, since the checks below dereference the pointer.
    ASSERT_NE(layer->resources(), nullptr);
    EXPECT_NE(layer->resources(), own.get());
    // The name is the path below the resources folder, without the extension.
    EXPECT_EQ(layer->resources()->name(), "SceneProfile/PostProcessResources");
    EXPECT_TRUE(layer->resources()->shaders.colorGhost.alive());
}

}  // namespace
}  // namespace pp_test
