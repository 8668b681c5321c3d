// The engine's user interface: layout, scaler, groups, raycasts, events, text and sprites.
#include "support/EngineTest.h"

#include <korel/assets/Image.h>
#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/ui/Button.h>
#include <korel/ui/Canvas.h>
#include <korel/ui/Events.h>
#include <korel/ui/Graphic.h>
#include <korel/ui/Input.h>
#include <korel/ui/RectTransform.h>
#include <korel/ui/UIRenderer.h>

#include <cmath>
#include <fstream>

namespace korel::test {
namespace {

// Fixture with a fixed screen of 1000 x 500, so that expected rectangles can be worked out by
// hand. World coordinates have y upwards and the origin at the lower-left corner, which puts the
// screen's centre at (500, 250).
class UiTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Screen::Reset(1000, 500);
    }

    // A root canvas at scale 1 over the 1000 x 500 screen.
    Canvas* MakeCanvas(int sortingOrder = 0, const std::string& name = "Canvas")
    {
        GameObject* go = GameObject::Create(name);
        auto* c = go->AddComponent<Canvas>();
        c->sortingOrder = sortingOrder;
        go->AddComponent<GraphicRaycaster>();
        // Sizes the root rectangle at once, so that children can be measured before a frame has
        // run.
        c->UpdateRootRect();
        return c;
    }
    // Places a child with the default anchors and pivot, which lie at the centre: `pos` is then
    // the offset from the parent's centre to the child's. The parent is set first, so that size
    // and position are taken relative to it.
    static RectTransform* Child(Transform* parent, const std::string& name, Vector2 size, Vector2 pos)
    {
        GameObject* go = GameObject::Create(name);
        auto* r = go->AddComponent<RectTransform>();
        r->SetParent(parent, false);
        r->SetSizeDelta(size);
        r->SetAnchoredPosition(pos);
        return r;
    }
    // With `raycast` false the image is still a graphic, but pointer hits pass it by.
    static Image* AddImage(RectTransform* r, bool raycast = true)
    {
        auto* img = r->gameObject()->AddComponent<Image>();
        img->raycastTarget = raycast;
        return img;
    }
    // The tests that expect clicks call this first: queued input reaches the buttons through these
    // two components.
    void MakeEventSystem()
    {
        GameObject* go = GameObject::Create("EventSystem");
        go->AddComponent<EventSystem>();
        go->AddComponent<StandaloneInputModule>();
    }
};

// `x` and `y` are the lower-left corner; the tolerance takes up float rounding.
void ExpectRect(const Rect& r, float x, float y, float w, float h)
{
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}

TEST_F(UiTest, RootCanvasCoversTheScreen)
{
    Canvas* c = MakeCanvas();
    ExpectRect(c->rectTransform()->WorldRect(), 0, 0, 1000, 500);
    Screen::SetResolution(800, 600);
    // The frame lets the canvas take up the new resolution before it is measured.
    RunFrames(1);
    ExpectRect(c->rectTransform()->WorldRect(), 0, 0, 800, 600);
}

TEST_F(UiTest, RectanglesFollowAnchorsPivotAndOffsets)
{
    Canvas* c = MakeCanvas();
    RectTransform* centred = Child(c->transform(), "c", {200, 100}, {10, -20});
    // Half the size is taken off the centre: x = 500 + 10 - 100 = 410, y = 250 - 20 - 50 = 180.
    ExpectRect(centred->WorldRect(), 400 + 10, 200 - 20, 200, 100);

    RectTransform* full = Child(c->transform(), "full", {0, 0}, {0, 0});
    // With the anchors on the parent's corners, the offsets are the distances from those corners,
    // so zero offsets fill the parent.
    full->SetAnchorMin({0, 0});
    full->SetAnchorMax({1, 1});
    full->SetOffsetMin({0, 0});
    full->SetOffsetMax({0, 0});
    ExpectRect(full->WorldRect(), 0, 0, 1000, 500);
    // Both offsets up by 5: same size, raised.
    full->SetOffsetMin({0, 5});
    full->SetOffsetMax({0, 5});
    ExpectRect(full->WorldRect(), 0, 5, 1000, 500);
    // After SetOffsetMin alone the height was 495. Reading both back shows that setting the second
    // offset left the first in place.
    EXPECT_EQ(full->offsetMin(), (Vector2{0, 5}));
    EXPECT_EQ(full->offsetMax(), (Vector2{0, 5}));

    // A pivot at the corner moves the rectangle, not the anchor point.
    RectTransform* corner = Child(full, "corner", {100, 50}, {0, 0});
    corner->SetPivot({0, 0});
    // The parent was raised by 5, so its centre is (500, 255), and the lower-left corner now lies
    // there. With the default pivot it would be at (450, 230).
    ExpectRect(corner->WorldRect(), 500, 255, 100, 50);

    // Children follow a parent that moves or scales.
    RectTransform* inner = Child(centred, "inner", {20, 20}, {0, 0});
    centred->SetLocalScale({0.5f, 0.5f, 1});
    // Scaling works about the pivot, so the parent's centre stays at (510, 230). The inner box
    // shrinks from 20 to 10 and starts 5 before that point, at (505, 225).
    ExpectRect(inner->WorldRect(), 410 + 100 - 5, 180 + 50 - 5, 10, 10);
    centred->SetAnchoredPosition({0, 0});
    ExpectRect(inner->WorldRect(), 500 - 5, 250 - 5, 10, 10);
}

TEST_F(UiTest, ScalerBlendsWidthAndHeightInLogSpace)
{
    struct Case {
        Vector2 screen;
        float match;
        float expected;
    };
    // The expected factor is (width ratio)^(1 - match) x (height ratio)^match. For 1920 x 640
    // against the reference 960 x 640 the ratios are 2 and 1, so a weight of 0.5 gives the square
    // root of 2, about 1.414, where a plain average would give 1.5. In the last case an unclamped
    // weight of 2 would give 2^-1 = 0.5 instead of 1.
    const Case cases[] = {
        {{960, 640}, 0.5f, 1.0f},
        {{1920, 1280}, 0.5f, 2.0f},
        {{1920, 640}, 0.0f, 2.0f},   // width only
        {{1920, 640}, 1.0f, 1.0f},   // height only
        {{1920, 640}, 0.5f, std::sqrt(2.0f)},
        {{2400, 1080}, 0.5f, std::sqrt(2.5f * 1.6875f)},
        {{1920, 640}, 2.0f, 1.0f},   // the weight is clamped
    };
    GameObject* go = GameObject::Create("c");
    go->AddComponent<Canvas>();
    auto* s = go->AddComponent<CanvasScaler>();
    s->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    s->referenceResolution = {960, 640};
    for (const auto& c : cases) {
        s->matchWidthOrHeight = c.match;
        // The screen size is an argument, so the cases need no change of the real screen.
        EXPECT_NEAR(s->ComputeScaleFactor(c.screen), c.expected, 1e-4f) << c.screen.x << "x" << c.screen.y << " " << c.match;
    }
    // Expand takes the smaller of the ratios 2 and 1, and Shrink the larger.
    s->screenMatchMode = ScreenMatchMode::Expand;
    EXPECT_NEAR(s->ComputeScaleFactor({1920, 640}), 1.0f, 1e-5f);
    s->screenMatchMode = ScreenMatchMode::Shrink;
    EXPECT_NEAR(s->ComputeScaleFactor({1920, 640}), 2.0f, 1e-5f);
    // In this mode the screen size plays no part and the set factor comes back as it is.
    s->uiScaleMode = ScaleMode::ConstantPixelSize;
    s->scaleFactor = 3;
    EXPECT_FLOAT_EQ(s->ComputeScaleFactor({1920, 640}), 3.0f);
}

TEST_F(UiTest, ScaledCanvasHasTheReferenceSizeInItsOwnUnits)
{
    // Both sides are twice the reference, so the factor is 2 whatever the weight.
    Screen::Reset(1920, 1280);
    GameObject* go = GameObject::Create("c");
    auto* c = go->AddComponent<Canvas>();
    auto* s = go->AddComponent<CanvasScaler>();
    s->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    s->referenceResolution = {960, 640};
    s->matchWidthOrHeight = 0.5f;
    // The canvas takes the scaler's factor here, so this call has to follow the scaler's settings.
    c->UpdateRootRect();
    EXPECT_FLOAT_EQ(c->scaleFactor(), 2.0f);
    // rect() is in canvas units, 1920 / 2 = 960 wide, while WorldRect() below is in screen pixels.
    Rect r = c->rectTransform()->rect();
    EXPECT_NEAR(r.width, 960, 1e-3f);
    EXPECT_NEAR(r.height, 640, 1e-3f);
    RectTransform* box = Child(c->transform(), "box", {100, 50}, {10, 0});
    // Position and size both double: x = 960 + 10 x 2 - 100 = 880 and y = 640 - 50 = 590, for a
    // box of 200 x 100 pixels.
    ExpectRect(box->WorldRect(), 960 + 20 - 100, 640 - 50, 200, 100);
}

TEST_F(UiTest, CanvasGroupAlphaMultipliesDownTheTree)
{
    Canvas* c = MakeCanvas();
    RectTransform* a = Child(c->transform(), "a", {10, 10}, {});
    RectTransform* b = Child(a, "b", {10, 10}, {});
    RectTransform* d = Child(b, "d", {10, 10}, {});
    Image* img = AddImage(d);
    img->color = {1, 0.5f, 1, 0.8f};
    auto* ga = a->gameObject()->AddComponent<CanvasGroup>();
    auto* gb = b->gameObject()->AddComponent<CanvasGroup>();
    ga->alpha = 0.5f;
    gb->alpha = 0.5f;
    // The groups give 0.5 x 0.5 = 0.25; the image's own alpha is not part of this value.
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(img), 0.25f);
    auto lists = UIRenderer::BuildDrawLists();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].batches.size(), 1u);
    const UIQuad& q = lists[0].batches[0].quads.at(0);
    // Here the image's alpha joins in: 0.8 x 0.25 = 0.2. Green stays at 0.5, so the colour is not
    // multiplied by alpha.
    EXPECT_FLOAT_EQ(q.color.a, 0.2f);
    EXPECT_FLOAT_EQ(q.color.g, 0.5f);

    gb->ignoreParentGroups = true;
    // The parent's 0.5 drops out and the inner group's own 0.5 remains.
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(img), 0.5f);
    gb->SetEnabled(false);
    // The same number, but from the other group: a disabled group loses both its alpha and its
    // ignoreParentGroups flag, so the outer 0.5 applies again.
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(img), 0.5f);
    // Fully transparent: nothing is drawn.
    ga->alpha = 0;
    // The inner group is still disabled, so the outer zero reaches the image. The canvas keeps its
    // draw list, which is why index 0 is valid, but the list has no batches.
    EXPECT_TRUE(UIRenderer::BuildDrawLists()[0].batches.empty());
}

TEST_F(UiTest, RaycastFindsTheTopmostTarget)
{
    // Two orders are at work: the canvas with the higher sortingOrder comes first, and within a
    // canvas the later sibling lies on top.
    Canvas* low = MakeCanvas(0, "low");
    Canvas* high = MakeCanvas(10, "high");
    RectTransform* under = Child(low->transform(), "under", {400, 400}, {});
    AddImage(under);
    RectTransform* back = Child(high->transform(), "back", {200, 200}, {});
    AddImage(back);
    RectTransform* front = Child(high->transform(), "front", {100, 100}, {});
    AddImage(front);
    // As the last sibling on the upper canvas this would be the first hit if it were a raycast
    // target.
    RectTransform* ignored = Child(high->transform(), "ignored", {300, 300}, {});
    AddImage(ignored, false);

    auto hits = GraphicRaycaster::RaycastAll({500, 250});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].gameObject->name(), "front");
    EXPECT_EQ(hits[1].gameObject->name(), "back");
    EXPECT_EQ(hits[2].gameObject->name(), "under");

    // Outside the front box, inside the back one.
    EXPECT_EQ(GraphicRaycaster::RaycastAll({500 + 80, 250}).at(0).gameObject->name(), "back");
    // A group that does not block raycasts hides its subtree from hits; so does an inactive object.
    auto* g = front->gameObject()->AddComponent<CanvasGroup>();
    g->blocksRaycasts = false;
    // From here on the candidates are taken away one by one, from the top down, and the next one
    // below must come first.
    EXPECT_EQ(GraphicRaycaster::RaycastAll({500, 250}).at(0).gameObject->name(), "back");
    back->gameObject()->SetActive(false);
    EXPECT_EQ(GraphicRaycaster::RaycastAll({500, 250}).at(0).gameObject->name(), "under");
    // A scaled rectangle is hit where it is drawn.
    under->SetLocalScale({0.1f, 0.1f, 1});
    // The box is now 400 x 0.1 = 40 wide, from 480 to 520, so x = 530 misses it. The others are
    // already out: one is in a group that does not block, one is inactive and one is no target.
    EXPECT_TRUE(GraphicRaycaster::RaycastAll({500 + 30, 250}).empty());
}

// Trigger and click callbacks write into one list, so that their order relative to each other can
// be compared.
struct Recorder {
    std::vector<std::string> events;
};

TEST_F(UiTest, TapClicksTheButtonUnderThePointer)
{
    MakeEventSystem();
    Canvas* c = MakeCanvas();
    RectTransform* r = Child(c->transform(), "btn", {100, 40}, {});
    Image* img = AddImage(r);
    auto* b = r->gameObject()->AddComponent<Button>();
    b->targetGraphic = RefTo<Graphic>(img);
    Recorder rec;
    auto* trig = r->gameObject()->AddComponent<EventTrigger>();
    // The release is registered before the press, so the recorded order comes from the events and
    // not from the order of registration.
    for (auto type : {EventTriggerType::PointerUp, EventTriggerType::PointerDown}) {
        EventTrigger::Entry e;
        e.eventID = type;
        // `type` is captured by value because the loop variable changes; `rec` by reference, as it
        // outlives the frames run below.
        e.callback.AddListener([&rec, type](BaseEventData&) {
            rec.events.push_back(type == EventTriggerType::PointerDown ? "down" : "up");
        });
        trig->triggers.push_back(std::move(e));
    }
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; rec.events.push_back("click"); });
    RunFrames(1);

    // A tap takes two frames: the press arrives in the first and the release in the second. The
    // checks between them see the button held down.
    Input::QueueTap({500, 250});
    RunFrames(1);
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"down"}));
    EXPECT_EQ(img->tint(), b->pressedColor);
    RunFrames(1);
    EXPECT_FALSE(Input::GetMouseButton(0));
    // The click follows the release, and the tint has gone back to the normal colour by then.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"down", "up", "click"}));
    EXPECT_EQ(img->tint(), b->normalColor);

    // Missing the button: no click. Pressing on it and releasing elsewhere: no click either.
    Input::QueueTap({10, 10});
    RunFrames(2);
    // The press falls inside the button and the release outside it, one frame each; a click needs
    // both on the button.
    Input::QueuePointer({500, 250}, true);
    Input::QueuePointer({10, 10}, false);
    RunFrames(2);
    EXPECT_EQ(clicks, 1);
    // Not interactable, by its own flag or by a group above.
    b->SetInteractable(false);
    Input::QueueTap({500, 250});
    RunFrames(2);
    EXPECT_EQ(clicks, 1);
    b->SetInteractable(true);
    // The group sits on the canvas, two levels of state away from the button, whose own flag is
    // true again at this point.
    auto* g = c->gameObject()->AddComponent<CanvasGroup>();
    g->interactable = false;
    Input::QueueTap({500, 250});
    RunFrames(2);
    EXPECT_EQ(clicks, 1);
    g->interactable = true;
    // This tap must click again, which shows that the taps before it were held back by the flags
    // and not by a broken set-up.
    Input::QueueTap({500, 250});
    RunFrames(2);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, TapOnAChildReachesTheHandlerAbove)
{
    MakeEventSystem();
    Canvas* c = MakeCanvas();
    RectTransform* r = Child(c->transform(), "btn", {100, 40}, {});
    auto* b = r->gameObject()->AddComponent<Button>();
    // The label covers the button and carries the one image here, so the pointer hits the label,
    // and the click has to climb to the Button on its parent.
    RectTransform* label = Child(r, "label", {100, 40}, {});
    AddImage(label);
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    // The press comes in the third frame and the release in the fourth, so the count is still 0
    // after three frames.
    Input::QueueTapAfterFrame(2, {500, 250});
    RunFrames(3);
    EXPECT_EQ(clicks, 0);
    RunFrames(1);
    EXPECT_EQ(clicks, 1);
}

// The amounts differ by powers of ten, so a total tells which listeners ran.
struct Target {
    int n = 0;
    void Hit() { ++n; }
    void Other() { n += 100; }
};

TEST_F(UiTest, ListenersAreRemovedByObjectAndMethod)
{
    UIEvent<> ev;
    Target a, b;
    ev.AddListener(&a, &Target::Hit);
    ev.AddListener(&a, &Target::Other);
    ev.AddListener(&b, &Target::Hit);
    int id = ev.AddListener([&] { a.n += 1000; });
    ev.Invoke();
    // Hit, Other and the lambda add 1 + 100 + 1000 = 1101.
    EXPECT_EQ(a.n, 1101);
    ev.RemoveListener(&a, &Target::Hit);
    ev.RemoveListener(id);
    ev.Invoke();
    // Of the listeners that change `a`, Other alone is left: 1101 + 100 = 1201.
    EXPECT_EQ(a.n, 1201);
    // `b` was hit by both calls, so removing Hit for `a` did not touch the same method on another
    // object.
    EXPECT_EQ(b.n, 2);
    EXPECT_EQ(ev.listenerCount(), 2u);
}

TEST_F(UiTest, ObjectTapWaitsASecondAfterEachActivation)
{
    MakeEventSystem();
    Canvas* c = MakeCanvas();
    // The button stands 200 to the right of the screen's centre; the tap finds it by name, without
    // a position from the test.
    RectTransform* r = Child(c->transform(), "okBtn", {100, 40}, {200, 0});
    AddImage(r);
    auto* b = r->gameObject()->AddComponent<Button>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    Input::TapObjectWhenActive("okBtn", 1.0f);
    // The fixture's clock runs 60 frames to the second, so 55 frames are too few for the wait of 1
    // s. The 10 after them cover the rest of the wait and the two frames of the tap.
    RunFrames(55);
    EXPECT_EQ(clicks, 0);
    RunFrames(10);
    EXPECT_EQ(clicks, 1);
    RunFrames(120);
    EXPECT_EQ(clicks, 1);  // once per activation
    r->gameObject()->SetActive(false);
    // These frames run while the object is inactive, so that switching it on again counts as a new
    // activation with a new wait.
    RunFrames(2);
    r->gameObject()->SetActive(true);
    RunFrames(65);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, DefaultFontHasChineseGlyphs)
{
    Ref<Font> f = Font::GetDefault();
    ASSERT_TRUE(f.alive());
    // A failure prints the code point as a number, which stays readable on a terminal without the
    // glyph.
    for (char32_t ch : DecodeUtf8("健康游戏忠告，。！确认")) EXPECT_TRUE(f->HasCharacter(ch)) << uint32_t(ch);
    const GlyphInfo* g = f->GetGlyph(U'健', 40);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->width, 20);
    EXPECT_GT(g->advance, 30);
    // The glyph's pixels are in the atlas.
    const auto& atlas = *f->atlas();
    int covered = 0;
    // The atlas has four bytes a pixel, with alpha at offset 3. The glyph's own x and y are
    // shifted by its place in the atlas, and pixels more than half opaque are counted.
    for (int y = 0; y < g->height; ++y)
        for (int x = 0; x < g->width; ++x)
            covered += atlas.pixels[(size_t(g->atlasY + y) * size_t(atlas.width) + size_t(g->atlasX + x)) * 4 + 3] > 128;
    EXPECT_GT(covered, 50);
}

TEST_F(UiTest, TextIsLaidOutByAlignmentWithoutWrapping)
{
    Canvas* c = MakeCanvas();
    RectTransform* r = Child(c->transform(), "t", {200, 100}, {});
    auto* t = r->gameObject()->AddComponent<Text>();
    t->font = Font::GetDefault();
    t->fontSize = 20;
    t->text = "健康游戏忠告健康游戏忠告健康游戏忠告\n健康";  // wider than the rectangle
    t->alignment = TextAnchor::MiddleCenter;
    t->horizontalOverflow = HorizontalWrapMode::Overflow;
    t->verticalOverflow = VerticalWrapMode::Overflow;
    std::vector<UIQuad> quads;
    t->Populate(quads, 1.0f);
    // Three times six characters and two more make 20 quads; the line break makes none.
    ASSERT_EQ(quads.size(), 20u);
    // The bounds are taken over the corners of the quads. Positions are relative to the
    // rectangle's pivot at its centre, so the rectangle runs from -100 to 100 in x and from -50 to
    // 50 in y.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (auto& q : quads)
        for (auto& p : q.position) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    // One long line, centred, overflowing both sides equally; two lines centred vertically.
    EXPECT_LT(minX, -100);
    EXPECT_GT(maxX, 100);
    // Centred text has bounds that cancel out. The vertical tolerance below is wider, as glyphs do
    // not fill the height of their line evenly.
    EXPECT_NEAR(minX + maxX, 0, 4);
    EXPECT_NEAR(minY + maxY, 0, 12);
    // The second line is below the first.
    EXPECT_LT(quads[18].position[0].y, quads[0].position[0].y - 15);

    // Wrapping and cutting: the long line breaks, and what does not fit the height goes.
    t->horizontalOverflow = HorizontalWrapMode::Wrap;
    // Cleared before each call, so that the counts and bounds cover one layout alone.
    quads.clear();
    t->Populate(quads, 1.0f);
    for (auto& q : quads)
        for (auto& p : q.position) EXPECT_LE(std::abs(p.x), 101);
    // Three lines; a rectangle two lines high keeps two.
    t->verticalOverflow = VerticalWrapMode::Truncate;
    r->SetSizeDelta({200, 50});
    size_t wrapped = quads.size();
    quads.clear();
    t->Populate(quads, 1.0f);
    // At about ten glyphs a line the text wraps to 10 + 8 + 2. Losing the last line leaves fewer
    // than before but more than one line's worth.
    EXPECT_LT(quads.size(), wrapped);
    EXPECT_GT(quads.size(), 10u);
    // Back to the full height, so that the top edge checked below is at 50 again.
    r->SetSizeDelta({200, 100});

    // Upper-left puts the first glyph at the top-left corner.
    t->alignment = TextAnchor::UpperLeft;
    t->text = "健";
    quads.clear();
    t->Populate(quads, 1.0f);
    ASSERT_EQ(quads.size(), 1u);
    // The top-left corner is (-100, 50). Corner 0 of a quad is its lower left and corner 1 its
    // upper left; the tolerances leave room for the blank margin around the glyph.
    EXPECT_NEAR(quads[0].position[0].x, -100, 3);
    EXPECT_NEAR(quads[0].position[1].y, 50, 6);
}

TEST_F(UiTest, MissingFontIsLoggedAndNothingIsDrawn)
{
    Ref<Font> f = Font::CreateFromFile("/nonexistent/font.ttf");
    EXPECT_FALSE(f.alive());
    EXPECT_TRUE(log->Contains("Font file '/nonexistent/font.ttf' not found; texts using it are not drawn"));
    auto bad = TempDir() / "bad.ttf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // font loader opens it.
    std::ofstream(bad) << "not a font";
    EXPECT_FALSE(Font::CreateFromFile(bad.string()).alive());
    EXPECT_TRUE(log->ContainsPart("could not be read as a font"));
    // No system font has this private-use character.
    EXPECT_FALSE(Font::FindSystemFont("sans-serif", "\U0010FFFD").has_value());

    Canvas* c = MakeCanvas();
    RectTransform* r = Child(c->transform(), "Label", {200, 100}, {});
    auto* t = r->gameObject()->AddComponent<Text>();
    t->text = "确认";
    // The reference is set but not alive, which has to count as no font at all.
    t->font = f;
    RunFrames(3);
    EXPECT_TRUE(UIRenderer::BuildDrawLists()[0].batches.empty());
    // Three frames and a build of the draw lists have passed, yet the message stands in the log
    // once.
    EXPECT_EQ(log->Count("Text on 'Label' has no font; it is not drawn"), 1u);
}

// Declared ahead of its definition at the end of the file. Unnamed namespaces inside the same
// namespace of one source file are one and the same, so the two match.
void WriteTestPng(const std::filesystem::path& path, int w, int h);

TEST_F(UiTest, SpritesLoadByNameWithBordersAndSliceNine)
{
    auto dir = TempDir();
    WriteTestPng(dir / "frame.png", 30, 20);
    // The borders stand in a file beside the picture, with the same base name: 10 at the sides, 5
    // at the top and bottom.
    std::ofstream(dir / "frame.sprite.json") << R"({"border": [10, 5, 10, 5]})";
    WriteTestPng(dir / "plain.png", 4, 4);
    std::ofstream(dir / "broken.png") << "no picture";
    Resources::SetFolder(dir.string());

    Ref<Sprite> s = Resources::Load<Sprite>("frame");
    ASSERT_TRUE(s.alive());
    EXPECT_EQ(s->width(), 30);
    EXPECT_EQ(s->height(), 20);
    EXPECT_EQ(s->border(), (Vector4{10, 5, 10, 5}));
    // Without such a file the border is zero.
    EXPECT_EQ(Resources::Load<Sprite>("plain")->border(), (Vector4{}));
    // A missing picture and an unreadable one both give a reference that is not alive.
    EXPECT_FALSE(Resources::Load<Sprite>("missing").alive());
    EXPECT_FALSE(Resources::Load<Sprite>("broken").alive());
    EXPECT_TRUE(log->ContainsPart("could not be read"));

    Canvas* c = MakeCanvas();
    RectTransform* r = Child(c->transform(), "bg", {200, 100}, {});
    auto* img = r->gameObject()->AddComponent<Image>();
    img->sprite = s;
    img->type = ImageType::Sliced;
    std::vector<UIQuad> quads;
    img->Populate(quads, 1);
    // The borders cut the picture into 3 x 3 parts, numbered from a corner, so index 4 is the
    // centre.
    ASSERT_EQ(quads.size(), 9u);
    // Corners keep the border size; the centre stretches.
    EXPECT_FLOAT_EQ(quads[0].position[2].x - quads[0].position[0].x, 10);
    EXPECT_FLOAT_EQ(quads[0].position[2].y - quads[0].position[0].y, 5);
    // The centre gets what the side borders leave: 200 - 10 - 10 = 180. Its texture starts after
    // the left border, at 10 of 30 pixels.
    EXPECT_FLOAT_EQ(quads[4].position[2].x - quads[4].position[0].x, 180);
    EXPECT_FLOAT_EQ(quads[4].uv[0].x, 10.0f / 30);
    // Smaller than its borders: they shrink in proportion.
    r->SetSizeDelta({10, 100});
    quads.clear();
    img->Populate(quads, 1);
    // The side borders need 20 but have 10, so both are halved from 10 to 5.
    EXPECT_FLOAT_EQ(quads[0].position[2].x - quads[0].position[0].x, 5);
    // Simple: one quad over the whole picture.
    img->type = ImageType::Simple;
    quads.clear();
    img->Populate(quads, 1);
    ASSERT_EQ(quads.size(), 1u);
    // Corner 0 is the lower left and has v = 1, so v counts down from the top of the picture.
    EXPECT_EQ(quads[0].uv[0], (Vector2{0, 1}));
    EXPECT_EQ(quads[0].uv[2], (Vector2{1, 0}));
}

}  // namespace
}  // namespace korel::test

namespace korel::test {
namespace {
// Writes an opaque picture whose red value changes from pixel to pixel. ASSERT_TRUE leaves this
// function alone, not the calling test, and needs it to return void.
void WriteTestPng(const std::filesystem::path& path, int w, int h)
{
    PixelImage image{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    auto& px = image.rgba;
    for (size_t i = 0; i < px.size(); i += 4) {
        // The cast wraps at 256: at byte 40, the eleventh pixel, 280 becomes 24.
        px[i] = uint8_t(i * 7);
        px[i + 1] = 128;
        px[i + 2] = 64;
        px[i + 3] = 255;
    }
    ASSERT_TRUE(WritePng(path.string(), image));
}
}  // namespace
}  // namespace korel::test
