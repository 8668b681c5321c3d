/*
 * Checks the life of objects and components: the order of their hooks, activation, destruction,
 * parenting, limits on adding components, and layer names. A Recorder component writes each hook
 * under its object's name into the list g_events points to, which the Objects fixture owns. Tests
 * act on objects and compare that list, clearing it between steps so that each comparison covers
 * one step. Components come either from AddComponent or from scene text, which finds them by their
 * registered type name.
 */
#include "support/EngineTest.h"

#include <korel/core/GameObject.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/Scene.h>

#include <cmath>
#include <string>
#include <vector>

using namespace korel;

namespace {

std::vector<std::string>* g_events = nullptr;

// Records every hook it gets as "<object>.<hook>".
class Recorder : public Component {
public:
    void Awake() override { Add("Awake"); }
    void OnEnable() override { Add("OnEnable"); }
    void Start() override { Add("Start"); }
    // The three per-frame hooks are written down just once for each component, so running several
    // frames still gives a short, exact list.
    void Update() override { if (updates++ < 1) Add("Update"); }
    void FixedUpdate() override { if (fixed++ < 1) Add("FixedUpdate"); }
    void LateUpdate() override { if (lates++ < 1) Add("LateUpdate"); }
    void OnDisable() override { Add("OnDisable"); }
    void OnDestroy() override { Add("OnDestroy"); }
    void OnValidate() override { Add("OnValidate"); }
    bool RunsInEditor() const override { return runsInEditor; }
    // Read when the edit hook is due, so a test may set it after the component has been added.
    bool runsInEditor = false;
    int updates = 0, fixed = 0, lates = 0;

private:
    void Add(const char* hook)
    {
        // Takes the object's name at the time of the hook; with no list set, the hook is dropped.
        if (g_events) g_events->push_back(gameObject()->name() + "." + hook);
    }
};
KOREL_REGISTER_COMPONENT(Recorder, "Recorder", nullptr);

class Objects : public test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        g_events = &events;
    }
    void TearDown() override
    {
        // The base teardown runs before the pointer is cleared, so hooks it triggers still have a
        // list to write to.
        EngineTest::TearDown();
        g_events = nullptr;
    }
    std::vector<std::string> events;
};

TEST_F(Objects, SceneComponentsGetTheirHooksInTheEnginesOrder)
{
    const char* scene = R"({"objects": [
        {"id": 1, "name": "a", "components": [{"type": "Recorder"}]},
        {"id": 2, "name": "b", "parent": 1, "components": [{"type": "Recorder"}]}
    ]})";
    ASSERT_TRUE(SceneManager::LoadSceneFromText("S", scene, LoadSceneMode::Single));
    // Creation and enable run while the scene loads, for every object, before any start.
    EXPECT_EQ(events, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    events.clear();
    // The first frame has no elapsed time, so the first fixed step comes on the third (1/60 s frames, 0.02 s step).
    RunFrames(3);
    // Elapsed time reaches 0, then about 0.0167, then about 0.0333 s, passing 0.02 only in the
    // third frame. Each kind of hook finishes for both objects before the next kind begins.
    EXPECT_EQ(events, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate",
                                                "b.LateUpdate", "a.FixedUpdate", "b.FixedUpdate"}));
    events.clear();
    GameObject::Find("a")->SetActive(false);
    // Switching off the parent disables the child's component as well, parent first.
    EXPECT_EQ(events, (std::vector<std::string>{"a.OnDisable", "b.OnDisable"}));
    EXPECT_EQ(GameObject::Find("b"), nullptr);  // inactive in the hierarchy
    events.clear();
    // Find no longer returns the inactive "a", so it is reached through the scene's list of roots;
    // "b" has a parent and is not in it.
    auto roots = SceneManager::GetActiveScene().GetRootGameObjects();
    ASSERT_EQ(roots.size(), 1u);
    DestroyImmediate(RefTo(roots[0]));
    // Children go before their parent. No OnDisable appears, because both components were already
    // disabled by the deactivation.
    EXPECT_EQ(events, (std::vector<std::string>{"b.OnDestroy", "a.OnDestroy"}));
}

TEST_F(Objects, AComponentAddedToAnInactiveObjectWaitsForActivation)
{
    auto* go = GameObject::Create("late");
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    EXPECT_TRUE(events.empty());
    go->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
    r->SetEnabled(false);
    r->SetEnabled(true);
    // The last two events are the disable and the enable, with nothing between or after them, so
    // enabling again does not bring a second Awake.
    EXPECT_EQ(events.back(), "late.OnEnable");
    EXPECT_EQ(events[events.size() - 2], "late.OnDisable");
}

TEST_F(Objects, EditHookOnlyForEditorComponentsInEditorMode)
{
    struct Case {
        bool editor, runsInEditor, expected;
    };
    // The hook needs both conditions: editor mode on and a component that asks to run there.
    // Either one alone gives no event.
    for (Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        events.clear();
        Application::SetEditor(c.editor);
        auto* r = GameObject::Create("e")->AddComponent<Recorder>();
        r->runsInEditor = c.runsInEditor;
        r->NotifyEdited();
        // Counts just the edit hook, since adding the component may record other events under the
        // same name.
        EXPECT_EQ(std::count(events.begin(), events.end(), "e.OnValidate"), c.expected ? 1 : 0)
            << "editor " << c.editor << " runs in editor " << c.runsInEditor;
    }
}

TEST_F(Objects, DestructionIsDeferredToTheEndOfTheFrame)
{
    auto* go = GameObject::Create("doomed");
    Ref<GameObject> ref = RefTo(go);
    Ref<Recorder> comp = RefTo(go->AddComponent<Recorder>());
    // Destroy only marks the object: until the frame ends it is alive and still active.
    Destroy(ref);
    EXPECT_TRUE(ref.alive());
    EXPECT_TRUE(ref->activeSelf());
    RunFrames(1);
    EXPECT_FALSE(ref.alive());
    EXPECT_FALSE(comp.alive());
    // A reference to a destroyed object is still set but no longer alive. It compares equal to
    // null, yet using it throws, which is how it differs from following a stale raw pointer.
    EXPECT_TRUE(ref.isSet());
    EXPECT_THROW(ref->name(), MissingReferenceError);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(GameObject::Find("doomed"), nullptr);
}

TEST_F(Objects, ImmediateDestructionOfAComponentLeavesTheObject)
{
    auto* go = GameObject::Create("keeper");
    Ref<Recorder> comp = RefTo(go->AddComponent<Recorder>());
    DestroyImmediate(comp);
    EXPECT_FALSE(comp.alive());
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(GameObject::Find("keeper"), go);
    // An enabled component is disabled before it is destroyed, even when it goes alone.
    EXPECT_EQ(events, (std::vector<std::string>{"keeper.Awake", "keeper.OnEnable", "keeper.OnDisable", "keeper.OnDestroy"}));
}

TEST_F(Objects, TransformsCombineThroughTheHierarchy)
{
    auto* parent = GameObject::Create("p");
    auto* child = GameObject::Create("c");
    parent->transform()->SetLocalPosition({1, 2, 3});
    parent->transform()->SetLocalEulerAngles({0, 90, 0});
    parent->transform()->SetLocalScale({2, 2, 2});
    child->transform()->SetParent(parent->transform(), false);
    child->transform()->SetLocalPosition({1, 0, 0});
    // The offset (1, 0, 0) is doubled to (2, 0, 0), turned to (0, 0, -2) and moved by (1, 2, 3),
    // giving (1, 2, 1).
    Vector3 p = child->transform()->position();
    // A quarter turn about y takes +x to -z; the parent's scale doubles the offset.
    EXPECT_NEAR(p.x, 1, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    EXPECT_NEAR(p.z, 1, 1e-5);
    // The matrix is the child's own, so its world position maps to its origin, not to its local
    // position (1, 0, 0).
    Vector3 back = child->transform()->worldToLocalMatrix().MultiplyPoint(p);
    EXPECT_NEAR(back.x, 0, 1e-5);
    EXPECT_NEAR(back.y, 0, 1e-5);
    EXPECT_NEAR(back.z, 0, 1e-5);
    // The child has no turn of its own; the 90 degrees come from the parent.
    Vector3 e = child->transform()->eulerAngles();
    EXPECT_NEAR(e.y, 90, 1e-3);
    // Re-parenting keeps the world placement.
    child->transform()->SetParent(nullptr, true);
    // Without a parent, local values are world values: z stays 1, and the scale inherited from the
    // parent is now the child's own 2.
    EXPECT_NEAR(child->transform()->localPosition().z, 1, 1e-5);
    EXPECT_NEAR(child->transform()->localScale().x, 2, 1e-5);
}

TEST_F(Objects, AParentThatWouldBeItsOwnAncestorIsRefusedWithAWarning)
{
    auto* top = GameObject::Create("top");
    auto* middle = GameObject::Create("middle");
    auto* leaf = GameObject::Create("leaf");
    middle->transform()->SetParent(top->transform(), false);
    leaf->transform()->SetParent(middle->transform(), false);
    struct Case {
        GameObject* child;
        GameObject* parent;
    };
    // The cases cover an object under itself, its child and its grandchild, and a lower pair in
    // the same chain. The log is cleared each time so that a warning from an earlier case cannot
    // satisfy a later one.
    for (const Case& c : {Case{top, top}, Case{top, middle}, Case{top, leaf}, Case{middle, leaf}}) {
        log->Clear();
        c.child->transform()->SetParent(c.parent->transform(), false);
        EXPECT_TRUE(log->ContainsPart("Can't parent '" + c.child->name() + "' to '" + c.parent->name() + "'"))
            << c.child->name() << " under " << c.parent->name();
    }
    // Checked after all four refusals: the chain top, middle, leaf is as it was built.
    EXPECT_EQ(top->transform()->parent(), nullptr);
    EXPECT_EQ(middle->transform()->parent(), top->transform());
    EXPECT_EQ(leaf->transform()->parent(), middle->transform());
}

class OnlyOne : public Component {
public:
    // AddComponent looks at this constant of the type; a refused add returns null, so callers must
    // check the result.
    static constexpr bool kDisallowMultipleComponent = true;
};
KOREL_REGISTER_COMPONENT(OnlyOne, "OnlyOne", nullptr);

TEST_F(Objects, ATypeAllowingOneInstanceRefusesASecond)
{
    auto* go = GameObject::Create("single");
    OnlyOne* first = go->AddComponent<OnlyOne>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(go->AddComponent<OnlyOne>(), nullptr);
    EXPECT_EQ(go->GetComponents<OnlyOne>().size(), 1u);
    EXPECT_TRUE(log->ContainsPart("Can't add component 'OnlyOne' to single"));
    // Other objects and other types are not affected.
    EXPECT_NE(GameObject::Create("other")->AddComponent<OnlyOne>(), nullptr);
    // Recorder does not set the constant, so one object takes two of them.
    EXPECT_NE(go->AddComponent<Recorder>(), nullptr);
    EXPECT_NE(go->AddComponent<Recorder>(), nullptr);

    // The refusal above has already logged a warning, and the check below expects exactly one
    // entry.
    log->Clear();
    // A repeated component in scene text does not fail the load: the second is left out with a
    // warning, and the object keeps the first.
    ASSERT_TRUE(SceneManager::LoadSceneFromText(
        "S", R"({"objects": [{"name": "twice", "components": [{"type": "OnlyOne"}, {"type": "OnlyOne"}]}]})",
        LoadSceneMode::Single));
    EXPECT_EQ(GameObject::Find("twice")->GetComponents<OnlyOne>().size(), 1u);
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries()[0].level, LogLevel::Warning);
}

TEST_F(Objects, LayersHaveNames)
{
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
    EXPECT_EQ(LayerMask::LayerToName(5), "UI");
    // An unknown name gives -1, which must be checked before it is used as a shift count.
    EXPECT_EQ(LayerMask::NameToLayer("no such layer"), -1);
    // Layer numbers become bits: 0 and 5 give 1 + 32 = 33.
    EXPECT_EQ(LayerMask::GetMask({"Default", "UI"}), (1 << 0) | (1 << 5));
}

}  // namespace
