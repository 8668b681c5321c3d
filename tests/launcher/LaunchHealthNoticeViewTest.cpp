// The launcher's health notice and retry dialog, driven on the virtual clock.
#include "support/EngineTest.h"

#include "LaunchHealthNoticeViewAccess.h"
#include "Launch/LoadDll.h"

#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/scene/Scene.h>
#include <korel/ui/Input.h>

#include <optional>

namespace korel::test {
namespace {

using Access = LaunchHealthNoticeViewAccess;
// The test's own copy of the text, so that a change to the view's constant fails the comparison.
constexpr const char* kDesc =
    "抵制不良游戏，拒绝盗版游戏。\n注意自我保护，谨防受骗上当。\n适度游戏益脑，沉迷游戏伤身。\n合理安排时间，享受健康生活。";

// Gives each test an engine with two launch scenes to load. Launch() returns the view without
// storing it: a test must assign m_view itself before it calls Alpha(), which reads through it.
class NoticeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Answers two scene names with inline JSON and leaves other names to other sources by
        // returning nullopt. The odd scale of 2, 3, 4 lets the layout test see that the view
        // resets its own transform to one.
        m_source = SceneManager::AddSceneSource([](const std::string& name) -> std::optional<std::string> {
            if (name == "Launch")
                return R"({"objects": [{"id": 1, "name": "Launch", "transform": {"scale": [2, 3, 4]},
                           "components": [{"type": "LaunchHealthNoticeView"}]}]})";
            // This scene brings its own event system, under a name the view does not use, so a
            // second one would show up by name.
            if (name == "LaunchWithEventSystem")
                return R"({"objects": [{"id": 1, "name": "Mine", "components": [{"type": "EventSystem"},
                           {"type": "StandaloneInputModule"}]},
                           {"id": 2, "name": "Launch", "components": [{"type": "LaunchHealthNoticeView"}]}]})";
            return std::nullopt;
        });
    }

    // Loads the launch scene in frame 1, as the player does.
    LaunchHealthNoticeView* Launch(const std::string& scene = "Launch")
    {
        // Returns with frame 1 done: the tree is built but still hidden, as the fade-in first
        // shows it in frame 2. Tests count their frames from here. The result is null if the scene
        // has no root called Launch.
        SceneManager::LoadScene(scene);
        RunFrames(1);
        GameObject* go = nullptr;
        for (GameObject* g : SceneManager::GetActiveScene().GetRootGameObjects())
            if (g->name() == "Launch") go = g;
        return go ? go->GetComponent<LaunchHealthNoticeView>() : nullptr;
    }
    // The first match wins, which matters while two views exist. A root whose destruction is only
    // queued still counts here until a frame carries it out.
    static GameObject* RootNamed(const std::string& name)
    {
        for (GameObject* g : SceneManager::GetActiveScene().GetRootGameObjects())
            if (g->name() == name && !g->IsDestroyed()) return g;
        return nullptr;
    }
    static int CountRoots(const std::string& name)
    {
        int n = 0;
        for (GameObject* g : SceneManager::GetActiveScene().GetRootGameObjects())
            if (g->name() == name && !g->IsDestroyed()) ++n;
        return n;
    }
    // The path is relative to the view's root and leaves out the root's own name. Inactive objects
    // are found too, which the layout checks need because the whole tree starts hidden. Null if
    // the root or one of the segments is missing.
    static GameObject* At(const std::string& path)
    {
        GameObject* root = RootNamed("LaunchHealthNoticeView");
        if (!root) return nullptr;
        Transform* t = root->transform();
        size_t start = 0;
        while (t && start <= path.size()) {
            // One Find per segment. For "AlterWindow/Window/okBtn" the slashes are at 11 and 18,
            // so start goes 0, 12, 19; the last search finds no slash, takes the rest as "okBtn"
            // and leaves the loop.
            size_t slash = path.find('/', start);
            t = t->Find(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return t ? t->gameObject() : nullptr;
    }
    // The path must exist, since the result of At() is used unchecked; a test that cannot be sure
    // asserts on At() first.
    static RectTransform* Rt(const std::string& path) { return dynamic_cast<RectTransform*>(At(path)->transform()); }
    static GameObject* AlterWindow() { return At("AlterWindow"); }
    float Alpha() { return Access::group(*m_view)->alpha; }
    // Aims at the centre of the object's current screen rectangle. The two frames cover the tap
    // itself; tests run at least one more before they expect the dialog's routine to be done.
    void Tap(const std::string& path)
    {
        Input::QueueTap(Rt(path)->WorldRect().center());
        RunFrames(2);
    }
    // A started routine owned by nothing in particular: a stand-in for the launcher's component.
    RoutineHandle Run(Routine r)
    {
        // Made on first use and shared by the routines of a test. It is separate from the view, so
        // a handle can still be asked for its state after the view is destroyed.
        if (!m_runner) m_runner = GameObject::Create("runner")->AddComponent<Component>();
        // The routine runs up to its first wait inside this call, which is why tests check its
        // first effects without running a frame.
        return m_runner->StartRoutine(std::move(r));
    }

    LaunchHealthNoticeView* m_view = nullptr;
    Component* m_runner = nullptr;
    int m_source = 0;
};

// Checks the whole tree after frame 1, before anything is shown: root and canvas, layout, texts,
// images, button, event system, and finally that a second build adds nothing.
TEST_F(NoticeTest, BuildsTheTreeHiddenWithEveryLayoutValue)
{
    m_view = Launch();
    ASSERT_NE(m_view, nullptr);
    EXPECT_TRUE(Access::IsInstance(*m_view));
    // The scene file gave this object a scale of 2, 3, 4.
    EXPECT_EQ(m_view->transform()->localScale(), Vector3::one());
    GameObject* root = RootNamed("LaunchHealthNoticeView");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, Access::root(*m_view));
    EXPECT_FALSE(root->activeSelf());
    // The tree is a scene root of its own and not a child of the launcher object, so destroying
    // the view does not take it along by itself.
    EXPECT_EQ(root->transform()->parent(), nullptr);
    int ui = LayerMask::NameToLayer("UI");
    EXPECT_EQ(root->layer, ui);

    auto* canvas = root->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->renderMode, RenderMode::ScreenSpaceOverlay);
    // The order at rest; the dialog raises it to 600 while it is open.
    EXPECT_EQ(canvas->sortingOrder, 500);
    auto* scaler = root->GetComponent<CanvasScaler>();
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->uiScaleMode, ScaleMode::ScaleWithScreenSize);
    EXPECT_EQ(scaler->referenceResolution, (Vector2{960, 640}));
    EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight, 0.5f);
    EXPECT_NE(root->GetComponent<GraphicRaycaster>(), nullptr);

    // The offsets follow from the other columns: offsetMin is anchoredPosition minus sizeDelta
    // times pivot, and offsetMax is offsetMin plus sizeDelta. With the pivot at the centre, okBtn
    // (162 x 64 at y -83.6) spans -81 to 81 across and -115.6 to -51.6 up. A changed size or
    // position needs its offsets changed as well.
    struct Row {
        const char* path;
        int sibling;
        Vector2 anchorMin, anchorMax, sizeDelta, anchoredPosition, offsetMin, offsetMax;
        bool active;
    };
    // Rows with anchors z to one and zero sizes fill their parent; rows with both anchors at c
    // have a fixed size around the parent's centre.
    const Vector2 c{0.5f, 0.5f}, z{0, 0}, one{1, 1};
    const Row rows[] = {
        {"HealthNotice", 0, z, one, z, z, z, z, true},
        {"HealthNotice/Panel", 0, c, c, {620, 320}, z, {-310, -160}, {310, 160}, true},
        {"HealthNotice/Panel/Desc", 0, c, c, {560, 144}, {0, -12}, {-280, -84}, {280, 60}, true},
        {"HealthNotice/Panel/Title", 1, c, c, {560, 64}, {0, 108}, {-280, 76}, {280, 140}, true},
        {"AlterWindow", 1, z, one, z, z, z, z, false},
        {"AlterWindow/Window", 0, c, c, {555, 362}, {0, 26}, {-277.5f, -155}, {277.5f, 207}, true},
        {"AlterWindow/Window/bg", 0, z, one, z, z, z, z, true},
        {"AlterWindow/Window/ground1", 1, c, c, {450, 138}, {0, 56}, {-225, -13}, {225, 125}, true},
        {"AlterWindow/Window/content", 2, c, c, {500, 100}, {0, 55}, {-250, 5}, {250, 105}, true},
        {"AlterWindow/Window/okBtn", 3, c, c, {162, 64}, {0, -83.6f}, {-81, -115.6f}, {81, -51.6f}, true},
        {"AlterWindow/Window/okBtn/Label", 0, z, one, z, {0, 5}, {0, 5}, {0, 5}, true},
    };
    // The notice and the dialog share one root and canvas, so the dialog cannot be shown with the
    // root inactive.
    EXPECT_EQ(root->transform()->childCount(), 2);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        GameObject* go = At(r.path);
        ASSERT_NE(go, nullptr);
        auto* rt = dynamic_cast<RectTransform*>(go->transform());
        ASSERT_NE(rt, nullptr);
        EXPECT_EQ(go->layer, ui);
        EXPECT_EQ(rt->GetSiblingIndex(), r.sibling);
        EXPECT_EQ(rt->anchorMin(), r.anchorMin);
        EXPECT_EQ(rt->anchorMax(), r.anchorMax);
        EXPECT_EQ(rt->pivot(), c);
        EXPECT_EQ(rt->sizeDelta(), r.sizeDelta);
        // Positions and offsets are compared with a tolerance because values such as -83.6 are not
        // exact in floating point.
        EXPECT_NEAR(rt->anchoredPosition().x, r.anchoredPosition.x, 1e-4f);
        EXPECT_NEAR(rt->anchoredPosition().y, r.anchoredPosition.y, 1e-4f);
        EXPECT_NEAR(rt->offsetMin().x, r.offsetMin.x, 1e-3f);
        EXPECT_NEAR(rt->offsetMin().y, r.offsetMin.y, 1e-3f);
        EXPECT_NEAR(rt->offsetMax().x, r.offsetMax.x, 1e-3f);
        EXPECT_NEAR(rt->offsetMax().y, r.offsetMax.y, 1e-3f);
        EXPECT_EQ(rt->localScale(), Vector3::one());
        // activeSelf is the object's own flag, so it can be true here although the root above it
        // is inactive.
        EXPECT_EQ(go->activeSelf(), r.active);
    }
    // The label keeps the button's size, raised by 5.
    Rect label = Rt("AlterWindow/Window/okBtn/Label")->rect();
    EXPECT_FLOAT_EQ(label.width, 162);
    EXPECT_FLOAT_EQ(label.height, 64);

    auto* group = At("HealthNotice")->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group, Access::group(*m_view));
    // The notice lies over the full screen and stays active at alpha 0 while the dialog is open,
    // so it must not take part in pointer input.
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);  // left at its initial value until the fade-in

    struct TextRow {
        const char* path;
        std::string content;
        int size;
        Color color;
    };
    const Color brown{0.274f, 0.226f, 0.226f, 1.0f};
    const TextRow texts[] = {
        {"HealthNotice/Panel/Desc", kDesc, 30, Color::white()},
        {"HealthNotice/Panel/Title", "健康游戏忠告", 40, Color::white()},
        {"AlterWindow/Window/content", "下载失败，点击确认重试！", 25, brown},
        {"AlterWindow/Window/okBtn/Label", "确认", 25, brown},
    };
    // Four lines of 14 characters at 3 bytes each make 168 bytes, plus 3 line breaks: 171 bytes,
    // but 56 + 3 = 59 code points. A wrong source encoding of this file would break these counts.
    EXPECT_EQ(std::string(kDesc).size(), 171u);
    EXPECT_EQ(DecodeUtf8(kDesc).size(), 59u);
    // desc() returns a char pointer; the std::string makes this compare the contents and not two
    // addresses.
    EXPECT_EQ(Access::desc(), std::string(kDesc));
    for (const auto& t : texts) {
        SCOPED_TRACE(t.path);
        auto* text = At(t.path)->GetComponent<Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, t.content);
        EXPECT_EQ(text->fontSize, t.size);
        EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
        EXPECT_EQ(text->color, t.color);
        EXPECT_EQ(text->horizontalOverflow, HorizontalWrapMode::Overflow);
        EXPECT_EQ(text->verticalOverflow, VerticalWrapMode::Overflow);
        EXPECT_FALSE(text->raycastTarget);
        EXPECT_TRUE(text->font == Font::GetDefault());
        EXPECT_TRUE(text->font.alive());
    }
    // Of the dialog's graphics only the button's image is a raycast target. The texts, checked
    // above, are not, so the label on top of the button does not catch the pointer.
    struct ImageRow {
        const char* path;
        ImageType type;
        bool raycast;
    };
    const ImageRow images[] = {
        {"AlterWindow/Window/bg", ImageType::Sliced, false},
        {"AlterWindow/Window/ground1", ImageType::Sliced, false},
        {"AlterWindow/Window/okBtn", ImageType::Simple, true},
    };
    for (const auto& i : images) {
        SCOPED_TRACE(i.path);
        auto* img = At(i.path)->GetComponent<Image>();
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->type, i.type);
        EXPECT_EQ(img->raycastTarget, i.raycast);
        EXPECT_EQ(img->color, Color::white());
        EXPECT_FALSE(img->sprite.alive());  // no sprites in this test's resources
    }
    // Nothing else of the view has a graphic.
    for (const char* p : {"HealthNotice", "HealthNotice/Panel", "AlterWindow", "AlterWindow/Window"})
        EXPECT_EQ(At(p)->GetComponent<Graphic>(), nullptr) << p;

    GameObject* ok = At("AlterWindow/Window/okBtn");
    auto* button = ok->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->targetGraphic == RefTo<Graphic>(ok->GetComponent<Image>()));
    // The button has no transition of its own because the press feedback is the scaling done
    // through the event trigger checked below.
    EXPECT_EQ(button->transition, Transition::None);
    EXPECT_TRUE(button->interactable());
    EXPECT_EQ(button->onClick.listenerCount(), 1u);
    auto* trigger = ok->GetComponent<EventTrigger>();
    ASSERT_NE(trigger, nullptr);
    // An assert and not an expect, because the next lines index both entries.
    ASSERT_EQ(trigger->triggers.size(), 2u);
    EXPECT_EQ(trigger->triggers[0].eventID, EventTriggerType::PointerDown);
    EXPECT_EQ(trigger->triggers[1].eventID, EventTriggerType::PointerUp);

    // Exactly one event system was made.
    EXPECT_EQ(CountRoots("EventSystem"), 1);
    ASSERT_NE(EventSystem::current(), nullptr);
    EXPECT_EQ(EventSystem::current()->gameObject()->name(), "EventSystem");
    EXPECT_NE(EventSystem::current()->GetComponent<StandaloneInputModule>(), nullptr);

    // Built once.
    size_t objects = ObjectStore::Count();
    Access::BuildView(*m_view);
    EXPECT_EQ(ObjectStore::Count(), objects);
    EXPECT_EQ(CountRoots("LaunchHealthNoticeView"), 1);
    // Missing sprites must not be logged either. The message is evaluated only when the check
    // fails, so front() is not called on an empty list.
    EXPECT_TRUE(log->entries().empty()) << log->Texts().front();
}

TEST_F(NoticeTest, UsesAnExistingEventSystem)
{
    m_view = Launch("LaunchWithEventSystem");
    ASSERT_NE(m_view, nullptr);
    // A view that makes its own event system names the object "EventSystem", so none of that name
    // may exist here.
    EXPECT_EQ(CountRoots("EventSystem"), 0);
    EXPECT_EQ(EventSystem::current()->gameObject()->name(), "Mine");
}

TEST_F(NoticeTest, EditorSetFieldsAreKept)
{
    auto font = Font::CreateFromFile(Font::GetDefault()->path());
    auto sprite = Sprite::Create(std::make_shared<UITexture>());
    GameObject* go = GameObject::Create("Launch");
    // Inactive while the component is added, so that the fields can be set before the view builds
    // its tree, as they would be for values stored in a scene.
    go->SetActive(false);
    auto* v = go->AddComponent<LaunchHealthNoticeView>();
    Access::SetEditorFields(*v, font, sprite);
    // Activation builds the tree at once; the checks below run without a frame.
    go->SetActive(true);
    EXPECT_TRUE(At("HealthNotice/Panel/Title")->GetComponent<Text>()->font == font);
    EXPECT_TRUE(At("AlterWindow/Window/bg")->GetComponent<Image>()->sprite == sprite);
    EXPECT_TRUE(At("AlterWindow/Window/okBtn")->GetComponent<Image>()->sprite == sprite);
}

TEST_F(NoticeTest, SpritesComeFromTheResources)
{
    if (!std::filesystem::exists(std::string(KOREL_DEMO_PACKAGE) + "/Data/Resources/common_bg_tc.png"))
        GTEST_SKIP() << "the demo package is not built";
    // Must come before Launch(), since the images already have their sprites when that returns.
    Resources::SetFolder(std::string(KOREL_DEMO_PACKAGE) + "/Data/Resources");
    m_view = Launch();
    for (const char* p : {"AlterWindow/Window/bg", "AlterWindow/Window/ground1", "AlterWindow/Window/okBtn"})
        EXPECT_TRUE(At(p)->GetComponent<Image>()->sprite.alive()) << p;
    EXPECT_EQ(At("AlterWindow/Window/bg")->GetComponent<Image>()->sprite->name(), "common_bg_tc");
}

TEST_F(NoticeTest, FadesInOneFrameAfterCreationOverOneSecond)
{
    // The second pass stops scaled time. The fade must take the same number of frames, so it has
    // to run on unscaled time.
    for (float scale : {1.0f, 0.0f}) {
        SCOPED_TRACE(scale);
        // The fixture has already set the engine up, so each pass shuts it down first and starts
        // again from frame 1.
        Engine::Shutdown();
        SetUp();
        Time::SetTimeScale(scale);
        m_view = Launch();
        EXPECT_FALSE(Access::root(*m_view)->activeSelf());
        // Binding only in the first pass; with scale 0 the expression is false whatever the flag
        // says.
        EXPECT_FALSE(LoadDll::LaunchHealthNoticeShown() && scale == 1.0f);
        RunFrames(1);  // frame 2: the notice shows at alpha 0
        EXPECT_TRUE(Access::root(*m_view)->activeSelf());
        EXPECT_FLOAT_EQ(Alpha(), 0.0f);
        EXPECT_TRUE(LoadDll::LaunchHealthNoticeShown());
        EXPECT_TRUE(Access::fading(*m_view));
        // A frame is 1/60 s, so 30 frames give 0.5 and 29 more give 59/60, still below 1. The two
        // after that pass the full second with one frame to spare.
        RunFrames(30);
        EXPECT_NEAR(Alpha(), 0.5f, 1e-3f);
        RunFrames(29);
        EXPECT_LT(Alpha(), 1.0f);
        EXPECT_TRUE(Access::fading(*m_view));
        RunFrames(2);
        EXPECT_FLOAT_EQ(Alpha(), 1.0f);
        EXPECT_FALSE(Access::fading(*m_view));
        EXPECT_FALSE(AlterWindow()->activeSelf());
        EXPECT_EQ(Access::canvas(*m_view)->sortingOrder, 500);
    }
}

TEST_F(NoticeTest, FadeOutDuringTheFadeInStartsFromTheAlphaReached)
{
    m_view = Launch();
    // One frame to show the notice at alpha 0, then 15 of the 60 fade frames: 15/60 = 0.25.
    RunFrames(1 + 15);
    float reached = Alpha();
    EXPECT_NEAR(reached, 0.25f, 1e-3f);
    RoutineHandle h = Run(LaunchHealthNoticeView::FadeOutBeforeMainScene());
    // The fade-in has to end before the fade-out starts, or both would write the alpha in the same
    // frames.
    EXPECT_FALSE(Access::fading(*m_view));
    EXPECT_TRUE(LoadDll::LaunchHealthNoticeShown());
    EXPECT_FLOAT_EQ(Alpha(), reached);
    // Half the second takes 0.25 down to 0.125. A fade at constant speed would already have
    // reached 0 after 15 frames.
    RunFrames(30);
    EXPECT_NEAR(Alpha(), reached / 2, 1e-3f);  // down, over the full second
    EXPECT_FALSE(h.done());
    RunFrames(31);
    EXPECT_TRUE(h.done());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    EXPECT_FALSE(Access::root(*m_view)->activeSelf());
}

TEST_F(NoticeTest, FadeWithoutDurationSetsTheAlphaAtOnce)
{
    m_view = Launch();
    // Past the end of the fade-in, so that nothing else writes the alpha.
    RunFrames(70);
    for (float duration : {0.0f, -1.0f}) {
        RoutineHandle h = Access::Fade(*m_view, 0.3f, duration);
        EXPECT_TRUE(h.done());
        EXPECT_FLOAT_EQ(Alpha(), 0.3f);
        // Put back so that the second pass cannot succeed on the 0.3 left by the first.
        Access::group(*m_view)->alpha = 1;
    }
}

TEST_F(NoticeTest, FadeOutBeforeTheFadeInBeganHidesForGood)
{
    m_view = Launch();
    RoutineHandle h = Run(LaunchHealthNoticeView::FadeOutBeforeMainScene());
    // Nothing is visible yet, so there is nothing to fade and the routine ends within the call.
    // The flag is set all the same.
    EXPECT_TRUE(h.done());
    EXPECT_TRUE(LoadDll::LaunchHealthNoticeShown());
    // Well beyond frame 2 and the full second after it: a fade-in that was still pending would
    // have shown the root by now.
    RunFrames(90);
    EXPECT_FALSE(Access::root(*m_view)->activeSelf());
}

TEST_F(NoticeTest, DialogDuringTheFadeInHidesTheNoticeUntilClicked)
{
    m_view = Launch();
    RunFrames(1 + 20);
    RoutineHandle dialog = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    EXPECT_FALSE(Access::fading(*m_view));
    // The root has to be active for the dialog, so the notice beside it is hidden through its
    // alpha.
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    EXPECT_TRUE(AlterWindow()->activeSelf());
    EXPECT_TRUE(Access::root(*m_view)->activeSelf());
    EXPECT_EQ(Access::canvas(*m_view)->sortingOrder, 600);
    EXPECT_EQ(At("AlterWindow/Window/content")->GetComponent<Text>()->text, "下载失败，点击确认重试！");
    EXPECT_EQ(At("AlterWindow/Window/okBtn/Label")->GetComponent<Text>()->text, "确认");
    // No time-out: it stays open.
    RunFrames(600);
    EXPECT_FALSE(dialog.done());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    Tap("AlterWindow/Window/okBtn");
    RunFrames(1);
    EXPECT_TRUE(dialog.done());
    EXPECT_FALSE(AlterWindow()->activeSelf());
    EXPECT_EQ(Access::canvas(*m_view)->sortingOrder, 500);
    // Closing the dialog leaves the root active with the notice at alpha 0; the notice does not
    // come back.
    EXPECT_TRUE(Access::root(*m_view)->activeSelf());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    EXPECT_TRUE(LaunchHealthNoticeView::ConsumeAlterRetryConfirmed());
    // The first call returned the confirmation and cleared it, so one click counts for one retry.
    EXPECT_FALSE(LaunchHealthNoticeView::ConsumeAlterRetryConfirmed());

    // The fade-out still takes its full second (0 to 0) before the root goes.
    RoutineHandle out = Run(LaunchHealthNoticeView::FadeOutBeforeMainScene());
    RunFrames(59);
    EXPECT_FALSE(out.done());
    EXPECT_TRUE(Access::root(*m_view)->activeSelf());
    RunFrames(3);
    EXPECT_TRUE(out.done());
    EXPECT_FALSE(Access::root(*m_view)->activeSelf());
}

TEST_F(NoticeTest, DialogBeforeTheFadeInLeavesTheFlagAlone)
{
    m_view = Launch();
    // Requested in frame 1, before the notice has shown. This cancels the pending fade-in but,
    // unlike a fade-out at the same point, does not mark the notice as shown.
    RoutineHandle dialog = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    EXPECT_FALSE(LoadDll::LaunchHealthNoticeShown());
    RunFrames(5);
    EXPECT_FALSE(LoadDll::LaunchHealthNoticeShown());
    Tap("AlterWindow/Window/okBtn");
    // With the frames before it, this is more than a complete fade-in would need.
    RunFrames(60);
    EXPECT_TRUE(dialog.done());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);  // the notice never shows
    EXPECT_FALSE(LoadDll::LaunchHealthNoticeShown());
}

TEST_F(NoticeTest, DialogTextsNullSelectsTheDefaultEmptyStaysEmpty)
{
    struct Case {
        std::optional<std::string> content, button;
        std::string shownContent, shownButton;
    };
    // A missing value selects the default and an empty string is shown as it is, for each text
    // separately. The third case also shows that the default caption is set again after the empty
    // one of the second.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "下载失败，点击确认重试！", "确认"},
        {std::string(), std::string(), "", ""},
        {std::string("网络错误"), std::nullopt, "网络错误", "确认"},
    };
    m_view = Launch();
    RunFrames(70);
    for (const auto& c : cases) {
        RoutineHandle dialog = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry(c.content, c.button));
        EXPECT_EQ(At("AlterWindow/Window/content")->GetComponent<Text>()->text, c.shownContent);
        EXPECT_EQ(At("AlterWindow/Window/okBtn/Label")->GetComponent<Text>()->text, c.shownButton);
        Tap("AlterWindow/Window/okBtn");
        RunFrames(1);
        EXPECT_TRUE(dialog.done());
        // Consumed in every pass, so each true belongs to that pass's own click.
        EXPECT_TRUE(LaunchHealthNoticeView::ConsumeAlterRetryConfirmed());
    }
}

TEST_F(NoticeTest, AnUnconsumedClickDoesNotCloseTheNextDialog)
{
    m_view = Launch();
    RunFrames(70);
    RoutineHandle first = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    Tap("AlterWindow/Window/okBtn");
    RunFrames(1);
    ASSERT_TRUE(first.done());
    // The first click was left unconsumed on purpose; opening a dialog has to discard it, or this
    // one would close by itself.
    RoutineHandle second = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    RunFrames(10);
    EXPECT_FALSE(second.done());
    EXPECT_TRUE(AlterWindow()->activeSelf());
    EXPECT_FALSE(LaunchHealthNoticeView::ConsumeAlterRetryConfirmed());
    // A tap outside the button does nothing.
    Input::QueueTap({5, 5});
    RunFrames(5);
    EXPECT_FALSE(second.done());
    Tap("AlterWindow/Window/okBtn");
    RunFrames(1);
    EXPECT_TRUE(second.done());
}

TEST_F(NoticeTest, PressScalesTheButtonAndALostReleaseRestoresIt)
{
    m_view = Launch();
    RunFrames(70);
    RoutineHandle dialog = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    RectTransform* ok = Rt("AlterWindow/Window/okBtn");
    Vector2 centre = ok->WorldRect().center();
    // Presses and holds; the button stays down until a pointer entry with false is queued.
    Input::QueuePointer(centre, true);
    RunFrames(1);
    EXPECT_EQ(ok->localScale(), (Vector3{0.8f, 0.8f, 0.8f}));
    EXPECT_TRUE(Access::pressed(*m_view));
    RunFrames(5);  // held
    EXPECT_EQ(ok->localScale(), (Vector3{0.8f, 0.8f, 0.8f}));
    // Released far from the button: no click; the release still restores the scale.
    Input::QueuePointer({5, 5}, false);
    RunFrames(2);
    EXPECT_EQ(ok->localScale(), Vector3::one());
    EXPECT_FALSE(Access::pressed(*m_view));
    // A click needs the release over the button too, so the dialog stays open.
    EXPECT_FALSE(dialog.done());

    // A pointer-up that never reaches the button: the first frame with button 0 up restores it.
    Input::QueuePointer(centre, true);
    RunFrames(1);
    ASSERT_EQ(ok->localScale(), (Vector3{0.8f, 0.8f, 0.8f}));
    // With the event system off, no pointer-up event reaches the trigger, and the view has to
    // notice the raised button by itself. No click is made either, although the pointer is over
    // the button.
    EventSystem::current()->SetEnabled(false);  // the release is lost
    Input::QueuePointer(centre, false);
    RunFrames(1);
    EXPECT_EQ(ok->localScale(), Vector3::one());
    EXPECT_FALSE(Access::pressed(*m_view));
    EXPECT_FALSE(dialog.done());
}

// Launch() is not called, so no view is registered. Each routine must end within its first call
// instead of waiting for a click or a fade, and the fade-out must not set the flag.
TEST_F(NoticeTest, WithoutAViewTheStaticOperationsEndAtOnce)
{
    RoutineHandle a = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    RoutineHandle b = Run(LaunchHealthNoticeView::FadeOutBeforeMainScene());
    EXPECT_TRUE(a.done());
    EXPECT_TRUE(b.done());
    EXPECT_FALSE(LaunchHealthNoticeView::ConsumeAlterRetryConfirmed());
    EXPECT_FALSE(LoadDll::LaunchHealthNoticeShown());
}

TEST_F(NoticeTest, DialogEndsAtOnceWhenItsTreeIsGone)
{
    m_view = Launch();
    // Only the dialog's part of the tree goes; the view stays registered. Waiting would never end
    // here, as there is no button left to click.
    DestroyImmediate(AlterWindow());
    RoutineHandle a = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    EXPECT_TRUE(a.done());
    EXPECT_FALSE(LaunchHealthNoticeView::ConsumeAlterRetryConfirmed());
    // The fade routine is already valid in frame 1, while it waits to show the notice. An opened
    // dialog would have ended it.
    EXPECT_TRUE(Access::fading(*m_view));  // nothing changed
}

TEST_F(NoticeTest, DestroyingTheViewTakesItsTreeAndKeepsANewerInstance)
{
    m_view = Launch();
    GameObject* ok = At("AlterWindow/Window/okBtn");
    // Ref and not a plain pointer, so that alive() can be asked after the object is gone.
    Ref<Button> button = RefTo(ok->GetComponent<Button>());
    Ref<GameObject> firstRoot = RefTo(Access::root(*m_view));

    // A second view: the latest creation wins, and destroying the older one leaves it registered.
    GameObject* other = GameObject::Create("Other");
    auto* newer = other->AddComponent<LaunchHealthNoticeView>();
    EXPECT_TRUE(Access::IsInstance(*newer));
    EXPECT_EQ(CountRoots("LaunchHealthNoticeView"), 2);
    // The second view finds the event system made for the first and uses it.
    EXPECT_EQ(CountRoots("EventSystem"), 1);

    // Takes effect in the next frame. The older view may clear the registration only if it is
    // still the registered one, which the check on the newer view proves.
    Destroy(m_view->gameObject());
    RunFrames(1);
    EXPECT_FALSE(firstRoot.alive());
    EXPECT_FALSE(button.alive());
    EXPECT_TRUE(Access::IsInstance(*newer));
    EXPECT_EQ(CountRoots("LaunchHealthNoticeView"), 1);

    // The remaining view answers the static operations; destroying it clears them.
    RoutineHandle d = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    EXPECT_FALSE(d.done());
    Ref<Button> newerButton = RefTo(Access::root(*newer)->transform()->Find("AlterWindow")->Find("Window")->Find("okBtn")->gameObject()->GetComponent<Button>());
    ASSERT_TRUE(newerButton.alive());
    EXPECT_EQ(newerButton->onClick.listenerCount(), 1u);
    // Confirms the dialog without a frame after it, so the click is still pending when the view is
    // destroyed; it must not be left for a later consume.
    newerButton->onClick.Invoke();
    // Removes only the component, at once. The waiting routine ends with it, while the tree is a
    // separate root and goes in the next frame.
    DestroyImmediate(newer);
    EXPECT_TRUE(d.done());
    EXPECT_FALSE(LaunchHealthNoticeView::ConsumeAlterRetryConfirmed());
    EXPECT_EQ(CountRoots("LaunchHealthNoticeView"), 1);  // deferred destruction of the tree
    RunFrames(1);
    EXPECT_EQ(CountRoots("LaunchHealthNoticeView"), 0);
    RoutineHandle e = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    EXPECT_TRUE(e.done());
}

TEST_F(NoticeTest, ATreeThatOutlivesItsViewReachesNothingWhenTapped)
{
    m_view = Launch();
    RunFrames(70);
    RoutineHandle dialog = Run(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    RunFrames(1);
    GameObject* ok = At("AlterWindow/Window/okBtn");
    Ref<EventTrigger> trigger = RefTo(ok->GetComponent<EventTrigger>());
    Ref<Button> button = RefTo(ok->GetComponent<Button>());
    Vector2 centre = Rt("AlterWindow/Window/okBtn")->WorldRect().center();

    // The view goes at once; its tree only at the end of the next frame, still shown and tappable until then.
    DestroyImmediate(m_view);
    // The pointer is dangling after the destruction above.
    m_view = nullptr;
    ASSERT_TRUE(trigger.alive() && button.alive());
    // The view takes its handlers off the button when it is destroyed. They call into the view, so
    // a tap on the remaining tree would otherwise reach a destroyed object.
    EXPECT_TRUE(trigger->triggers.empty());
    EXPECT_EQ(button->onClick.listenerCount(), 0u);
    // The press is handled in the last frame in which the button exists; the release below arrives
    // when it is gone.
    Input::QueuePointer(centre, true);
    RunFrames(1);
    EXPECT_FALSE(trigger.alive());
    Input::QueuePointer(centre, false);
    RunFrames(1);
    EXPECT_TRUE(dialog.done());
    EXPECT_FALSE(LaunchHealthNoticeView::ConsumeAlterRetryConfirmed());
}

}  // namespace
}  // namespace korel::test
