// What the notice and the dialog put on the screen, read back from the render device.
#include "support/EngineTest.h"

#include "Launch/LaunchHealthNoticeView.h"

#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/render/Graphics.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/Scene.h>
#include <korel/ui/Input.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace korel::test {
namespace {

class NoticeScreenTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Screen::Reset(1200, 540);
        std::string res = std::string(KOREL_DEMO_PACKAGE) + "/Data/Resources";
        if (!std::filesystem::exists(res + "/common_bg_tc.png")) GTEST_SKIP() << "the demo package is not built";
        Resources::SetFolder(res);
        if (!SystemInfo::graphicsDeviceAvailable()) GTEST_SKIP() << "no render device";
        GameObject::Create("Launch")->AddComponent<LaunchHealthNoticeView>();
    }
    static RectTransform* Rt(const std::string& path)
    {
        Transform* t = nullptr;
        for (GameObject* g : SceneManager::GetActiveScene().GetRootGameObjects())
            if (g->name() == "LaunchHealthNoticeView") t = g->transform();
        size_t start = 0;
        while (t) {
            size_t slash = path.find('/', start);
            t = t->Find(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return t ? dynamic_cast<RectTransform*>(t) : nullptr;
    }
    // Pixels of the screen inside `r` (screen pixels) that pass `test`.
    static int Count(const Rect& r, const std::function<bool(const Color&)>& test)
    {
        auto px = ScreenTarget::ReadPixels();
        int w = Screen::width(), h = Screen::height(), n = 0;
        for (int y = std::max(0, int(r.y)); y < std::min(h, int(r.yMax())); ++y)
            for (int x = std::max(0, int(r.x)); x < std::min(w, int(r.xMax())); ++x)
                if (test(px[size_t(y) * size_t(w) + size_t(x)])) ++n;
        return n;
    }
    static bool White(const Color& c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; }
    static bool Dark(const Color& c) { return c.r < 0.45f && c.g < 0.4f && c.b < 0.4f; }
    static bool Black(const Color& c) { return c.r < 0.02f && c.g < 0.02f && c.b < 0.02f; }
};

TEST_F(NoticeScreenTest, NoticeTextsAreDrawnWhite)
{
    RunFrames(1);
    EXPECT_EQ(Count({0, 0, 1200, 540}, White), 0);  // hidden at first
    RunFrames(70);
    Rect desc = Rt("HealthNotice/Panel/Desc")->WorldRect();
    Rect title = Rt("HealthNotice/Panel/Title")->WorldRect();
    Rect panel = Rt("HealthNotice/Panel")->WorldRect();
    int descWhite = Count(desc, White), titleWhite = Count(title, White);
    EXPECT_GT(descWhite, 2000);
    EXPECT_GT(titleWhite, 800);
    // Nothing but the texts: no background, and nothing outside the panel.
    int all = Count({0, 0, 1200, 540}, [](const Color& c) { return !Black(c); });
    int inPanel = Count(panel, [](const Color& c) { return !Black(c); });
    EXPECT_EQ(all, inPanel);
    // Four lines: the rows with white pixels form four bands in the description.
    auto px = ScreenTarget::ReadPixels();
    int bands = 0;
    bool in = false;
    for (int y = int(desc.y); y < int(desc.yMax()); ++y) {
        bool any = false;
        for (int x = int(desc.x); x < int(desc.xMax()) && !any; ++x) any = White(px[size_t(y) * 1200 + size_t(x)]);
        if (any && !in) ++bands;
        in = any;
    }
    EXPECT_EQ(bands, 4);
    // The screenshot file is written.
    auto file = TempDir() / "notice.png";
    EXPECT_TRUE(ScreenTarget::WriteScreenshot(file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

TEST_F(NoticeScreenTest, DialogShowsBackgroundTitleBarMessageAndButton)
{
    RunFrames(70);
    GameObject::Create("runner")->AddComponent<Component>()->StartRoutine(LaunchHealthNoticeView::ShowAlterAndWaitForRetry());
    RunFrames(2);
    Rect window = Rt("AlterWindow/Window")->WorldRect();
    Rect bar = Rt("AlterWindow/Window/ground1")->WorldRect();
    Rect content = Rt("AlterWindow/Window/content")->WorldRect();
    Rect ok = Rt("AlterWindow/Window/okBtn")->WorldRect();
    auto paper = [](const Color& c) { return c.r > 0.9f && c.g > 0.85f && c.b > 0.78f && c.b < 0.97f; };
    auto amber = [](const Color& c) { return c.r > 0.85f && c.g > 0.5f && c.g < 0.85f && c.b < 0.45f; };
    // The background fills the window; its frame is darker at the edge.
    Rect leftStrip{window.x + 10, window.y + 40, 20, window.height - 80};
    EXPECT_GT(Count(leftStrip, paper), int(leftStrip.width * leftStrip.height * 0.9f));
    Rect barStrip{bar.x + 15, bar.y + bar.height * 0.5f - 5, 10, 10};
    EXPECT_EQ(Count(barStrip, paper), 0);  // the title bar's own colour
    EXPECT_GT(Count(content, Dark), 300);  // the message in dark brown
    EXPECT_GT(Count(ok, amber), int(ok.width * ok.height * 0.4f));
    EXPECT_GT(Count(ok, Dark), 100);       // its caption
    // Nothing outside the window: the notice is hidden while the dialog shows, and there is no dimming layer.
    auto notBlack = [](const Color& c) { return !Black(c); };
    Rect around{window.x - 2, window.y - 2, window.width + 4, window.height + 4};
    EXPECT_EQ(Count({0, 0, 1200, 540}, notBlack), Count(around, notBlack));
}

}  // namespace
}  // namespace korel::test

// A scene component that asks for the retry dialog when it starts, as the launcher's retry loops do, and keeps
// what the two consumes answered.
class DialogRequester : public korel::Component {
public:
    std::string TypeName() const override { return "DialogRequester"; }
    void Start() override { StartRoutine(Ask()); }
    korel::Routine Ask()
    {
        korel::Routine dialog = LaunchHealthNoticeView::ShowAlterAndWaitForRetry("下载失败，点击确认重试！", "确认");
        co_await dialog;
        first = LaunchHealthNoticeView::ConsumeAlterRetryConfirmed();
        second = LaunchHealthNoticeView::ConsumeAlterRetryConfirmed();
        done = true;
    }
    bool done = false, first = false, second = false;
};
KOREL_REGISTER_COMPONENT(DialogRequester, "DialogRequester", nullptr);

namespace korel::test {
namespace {

TEST_F(NoticeScreenTest, SceneThatRequestsTheDialogIsClosedByATapOnItsButton)
{
    ObjectStore::Clear();  // without the fixture's view: the scene brings its own
    SceneManager::AddSceneSource([](const std::string& name) -> std::optional<std::string> {
        if (name != "DialogTest") return std::nullopt;
        return R"({"objects": [{"id": 1, "name": "Launch", "components": [{"type": "LaunchHealthNoticeView"}]},
                               {"id": 2, "name": "Requester", "components": [{"type": "DialogRequester"}]}]})";
    });
    Input::TapObjectWhenActive("okBtn", 1.0f);
    SceneManager::LoadScene("DialogTest");
    RunFrames(30);
    auto* requester = GameObject::Find("Requester")->GetComponent<DialogRequester>();
    ASSERT_NE(GameObject::Find("okBtn"), nullptr);
    auto shot = TempDir() / "dialog.png";
    ASSERT_TRUE(ScreenTarget::WriteScreenshot(shot.string()));
    Rect ok = Rt("AlterWindow/Window/okBtn")->WorldRect();
    EXPECT_GT(Count(ok, [](const Color& c) { return c.r > 0.85f && c.b < 0.45f; }), 1000);
    EXPECT_FALSE(requester->done);
    RunFrames(40);  // the tap comes one second after the button showed
    EXPECT_TRUE(requester->done);
    EXPECT_TRUE(requester->first);
    EXPECT_FALSE(requester->second);
    EXPECT_EQ(GameObject::Find("okBtn"), nullptr);
}

}  // namespace
}  // namespace korel::test
