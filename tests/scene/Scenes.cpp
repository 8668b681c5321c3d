#include "support/EngineTest.h"

#include <korel/core/GameObject.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/Scene.h>

#include <fstream>

using namespace korel;

namespace {

class Settings : public Component {
public:
    int count = 0;
    float speed = 0;
    std::string label;
    Vector3 offset{};
    GameObject* target = nullptr;
};
KOREL_REGISTER_COMPONENT(Settings, "Settings", [](auto& f) {
    f.Field("count", &Settings::count)
        .Field("speed", &Settings::speed)
        .Field("label", &Settings::label)
        .Field("offset", &Settings::offset)
        .ObjectRef("target", &Settings::target);
});

// A stored enumeration, with a value that has no name.
class Mode : public Component {
public:
    enum class Speed : int8_t { Slow = 0, Fast = 2 };
    Speed speed = Speed::Slow;
    Speed byNumber = Speed::Slow;  // a plain field: numbers only
};
KOREL_REGISTER_COMPONENT(Mode, "Mode", [](auto& f) {
    f.Enum("speed", &Mode::speed, {{"Slow", Mode::Speed::Slow}, {"Fast", Mode::Speed::Fast}}).Field("byNumber", &Mode::byNumber);
});

class Scenes : public test::EngineTest {};

const char* kFirst = R"({"objects": [
    {"id": 1, "name": "camera", "tag": "MainCamera", "layer": "UI",
     "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]}},
    {"id": 2, "name": "settings", "components": [
        {"type": "Settings", "fields": {"count": 3, "speed": 1.5, "label": "hi", "offset": [1, 0, 0], "target": {"ref": 1}}}]},
    {"id": 3, "name": "hidden", "active": false, "parent": 2}
]})";

TEST_F(Scenes, AFileGivesObjectsWithTheirStoredValues)
{
    ASSERT_TRUE(SceneManager::LoadSceneFromText("First", kFirst, LoadSceneMode::Single));
    GameObject* cam = GameObject::Find("camera");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->tag, "MainCamera");
    EXPECT_EQ(cam->layer, 5);
    EXPECT_EQ(cam->transform()->localPosition(), (Vector3{1, 2, 3}));
    EXPECT_NEAR(cam->transform()->localEulerAngles().y, 90, 1e-3);
    auto* s = GameObject::Find("settings")->GetComponent<Settings>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 3);
    EXPECT_FLOAT_EQ(s->speed, 1.5f);
    EXPECT_EQ(s->label, "hi");
    EXPECT_EQ(s->offset, (Vector3{1, 0, 0}));
    EXPECT_EQ(s->target, cam);
    EXPECT_EQ(GameObject::Find("hidden"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "First");
    EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects().size(), 2u);
}

TEST_F(Scenes, SingleModeReplacesTheSceneButKeepsWhatSurvivesLoads)
{
    std::ofstream(TempDir() / "Second.scene") << R"({"objects": [{"id": 1, "name": "second"}]})";
    SceneManager::AddSceneFolder(TempDir().string());
    ASSERT_TRUE(SceneManager::LoadSceneFromText("First", kFirst, LoadSceneMode::Single));
    GameObject* kept = GameObject::Create("kept");
    SceneManager::DontDestroyOnLoad(kept);
    Ref<GameObject> camera = RefTo(GameObject::Find("camera"));

    std::vector<std::pair<std::string, LoadSceneMode>> loaded;
    int key = 0;
    SceneManager::AddSceneLoaded(&key, [&](Scene& s, LoadSceneMode m) { loaded.emplace_back(s.name(), m); });
    SceneManager::LoadScene("Second");
    EXPECT_TRUE(camera.alive());  // the load waits for the next frame
    RunFrames(1);
    EXPECT_FALSE(camera.alive());
    EXPECT_NE(GameObject::Find("second"), nullptr);
    EXPECT_EQ(GameObject::Find("kept"), kept);
    EXPECT_EQ(kept->scene(), &SceneManager::DontDestroyOnLoadScene());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], std::make_pair(std::string("Second"), LoadSceneMode::Single));

    SceneManager::RemoveSceneLoaded(&key);
    SceneManager::RemoveSceneLoaded(&key);  // not there any more: harmless
    int other = 0;
    SceneManager::RemoveSceneLoaded(&other);
    SceneManager::LoadScene("Second");
    RunFrames(1);
    EXPECT_EQ(loaded.size(), 1u);
}

// Objects whose hide flags say they are not saved belong to no scene: a single-mode load keeps them.
TEST_F(Scenes, ObjectsThatAreNotSavedOutliveSingleModeLoads)
{
    ASSERT_TRUE(SceneManager::LoadSceneFromText("First", kFirst, LoadSceneMode::Single));
    struct Case {
        HideFlags flags;
        bool kept;
    };
    const Case cases[] = {{HideFlags::None, false},
                          {HideFlags::HideInHierarchy | HideFlags::NotEditable, false},
                          {HideFlags::DontSaveInEditor, true},
                          {HideFlags::DontSaveInBuild, true},
                          {HideFlags::DontSave, true},
                          {HideFlags::HideAndDontSave, true}};
    std::vector<Ref<GameObject>> objects, children;
    for (const Case& c : cases) {
        GameObject* go = GameObject::Create("flags " + std::to_string(uint32_t(c.flags)));
        go->hideFlags = c.flags;
        GameObject* child = GameObject::Create("child");
        child->transform()->SetParent(go->transform(), false);
        objects.push_back(RefTo(go));
        children.push_back(RefTo(child));
        EXPECT_EQ(go->scene() == nullptr, c.kept) << uint32_t(c.flags);
    }
    EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects().size(), 4u);  // the file's two and the saved two
    ASSERT_TRUE(SceneManager::LoadSceneFromText("Second", R"({"objects": [{"id": 1, "name": "second"}]})",
                                                LoadSceneMode::Single));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(objects[i].alive(), cases[i].kept) << uint32_t(cases[i].flags);
        EXPECT_EQ(children[i].alive(), cases[i].kept) << uint32_t(cases[i].flags);
    }
    EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects().size(), 1u);
}

TEST_F(Scenes, BadFilesGiveAClearErrorAndKeepTheOpenScene)
{
    struct Case {
        const char* name;
        const char* text;
        const char* errorPart;
    };
    const Case cases[] = {
        {"broken JSON", R"({"objects": [)", "could not be read"},
        {"not a scene", R"([1, 2])", "\"objects\" array"},
        {"unknown component", R"({"objects": [{"name": "x", "components": [{"type": "NoSuchThing"}]}]})",
         "unknown component type 'NoSuchThing'"},
        {"wrong field type", R"({"objects": [{"name": "x", "components": [{"type": "Settings", "fields": {"count": "three"}}]}]})",
         "field 'count'"},
        {"wrong vector size", R"({"objects": [{"name": "x", "transform": {"position": [1, 2]}}]})", "3D vector"},
        {"missing reference", R"({"objects": [{"name": "x", "components": [{"type": "Settings", "fields": {"target": {"ref": 9}}}]}]})",
         "no object with id 9"},
        {"unknown layer", R"({"objects": [{"name": "x", "layer": "Nowhere"}]})", "no such layer"},
        {"number beyond a double", R"({"objects": [{"name": "x", "transform": {"position": [1e400, 0, 0]}}]})",
         "could not be read"},
        {"number beyond a float", R"({"objects": [{"name": "x", "transform": {"scale": [1, 1e300, 1]}}]})",
         "does not fit"},
        {"layer beyond an integer", R"({"objects": [{"name": "x", "layer": 1e20}]})", "does not fit"},
        {"id beyond an integer", R"({"objects": [{"id": 4294967297, "name": "x"}]})", "does not fit"},
        {"parent beyond an integer", R"({"objects": [{"id": 1, "name": "x", "parent": -1e19}]})", "does not fit"},
        {"field beyond an integer", R"({"objects": [{"name": "x", "components": [{"type": "Settings", "fields": {"count": 3e9}}]}]})",
         "field 'count'"},
        {"reference beyond an integer", R"({"objects": [{"name": "x", "components": [{"type": "Settings", "fields": {"target": {"ref": 1e10}}}]}]})",
         "does not fit"},
    };
    // Nested deeper than any scene needs: a read error, not a stack overflow.
    std::string deep = R"({"objects": [{"name": "x", "components": [{"type": "Settings", "fields": {"label": )" +
                       std::string(100000, '[') + std::string(100000, ']') + "}}]}]}";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({"nested too deeply", deep.c_str(), "deeper than 256 levels"});
    ASSERT_TRUE(SceneManager::LoadSceneFromText("First", kFirst, LoadSceneMode::Single));
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        log->Clear();
        EXPECT_FALSE(SceneManager::LoadSceneFromText("Bad", c.text, LoadSceneMode::Single));
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_EQ(log->entries()[0].level, LogLevel::Error);
        EXPECT_NE(log->entries()[0].text.find("Scene 'Bad'"), std::string::npos);
        EXPECT_NE(log->entries()[0].text.find(c.errorPart), std::string::npos) << log->entries()[0].text;
        EXPECT_EQ(SceneManager::GetActiveScene().name(), "First");
        EXPECT_NE(GameObject::Find("camera"), nullptr);
        EXPECT_EQ(GameObject::Find("x"), nullptr);
    }
}

TEST_F(Scenes, AnUnknownFieldIsAWarningAndTheRestLoads)
{
    EXPECT_TRUE(SceneManager::LoadSceneFromText(
        "S", R"({"objects": [{"name": "x", "components": [{"type": "Settings", "fields": {"count": 2, "colour": 1}}]}]})",
        LoadSceneMode::Single));
    EXPECT_EQ(GameObject::Find("x")->GetComponent<Settings>()->count, 2);
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries()[0].level, LogLevel::Warning);
}

TEST_F(Scenes, EnumFieldsTakeANameOrANumber)
{
    auto scene = [](const std::string& value, const char* field = "speed") {
        return R"({"objects": [{"name": "x", "components": [{"type": "Mode", "fields": {")" + std::string(field) +
               "\": " + value + "}}]}]}";
    };
    struct Case {
        const char* stored;
        int8_t value;
    };
    // A number outside the enumeration is kept as it is, as for a field read by number.
    for (const Case& c : {Case{R"("Fast")", 2}, Case{R"("Slow")", 0}, Case{"2", 2}, Case{"7", 7}, Case{"-3", -3}}) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(SceneManager::LoadSceneFromText("S", scene(c.stored), LoadSceneMode::Single));
        EXPECT_EQ(int8_t(GameObject::Find("x")->GetComponent<Mode>()->speed), c.value);
    }
    ASSERT_TRUE(SceneManager::LoadSceneFromText("S", scene("2", "byNumber"), LoadSceneMode::Single));
    EXPECT_EQ(GameObject::Find("x")->GetComponent<Mode>()->byNumber, Mode::Speed::Fast);
    EXPECT_TRUE(log->entries().empty());

    struct Bad {
        const char* stored;
        const char* errorPart;
        const char* field = "speed";
    };
    for (const Bad& c : {Bad{R"("Medium")", "unknown name 'Medium' (one of Slow, Fast, or a number)"},
                         Bad{R"("fast")", "unknown name 'fast'"}, Bad{"300", "does not fit"}, Bad{"[1]", "field 'speed'"},
                         Bad{"null", "field 'speed'"}, Bad{"300", "does not fit", "byNumber"},
                         Bad{R"("Fast")", "field 'byNumber'", "byNumber"}}) {
        SCOPED_TRACE(std::string(c.field) + ": " + c.stored);
        log->Clear();
        EXPECT_FALSE(SceneManager::LoadSceneFromText("Bad", scene(c.stored, c.field), LoadSceneMode::Single));
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_EQ(log->entries()[0].level, LogLevel::Error);
        EXPECT_NE(log->entries()[0].text.find("Scene 'Bad'"), std::string::npos);
        EXPECT_NE(log->entries()[0].text.find("field '" + std::string(c.field) + "'"), std::string::npos)
            << log->entries()[0].text;
        EXPECT_NE(log->entries()[0].text.find(c.errorPart), std::string::npos) << log->entries()[0].text;
        EXPECT_EQ(SceneManager::GetActiveScene().name(), "S") << "the open scene stays";
    }
}

TEST_F(Scenes, AMissingSceneIsAnError)
{
    SceneManager::LoadScene("Nowhere");
    RunFrames(1);
    EXPECT_TRUE(log->ContainsPart("Scene 'Nowhere' couldn't be loaded"));
}

}  // namespace
