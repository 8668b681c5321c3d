// Construction of the launcher's user interface: the object tree, built in code when the component is created.
#include "Launch/LaunchHealthNoticeView.h"

#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/scene/ComponentRegistry.h>

using namespace korel;

// Shared by the dialog's message and its button caption. In 8-bit terms it is about 70, 58, 58,
// since 0.274 * 255 is 69.9 and 0.226 * 255 is 57.6.
const Color LaunchHealthNoticeView::AlterTextColor{0.274f, 0.226f, 0.226f, 1.0f};
Ref<LaunchHealthNoticeView> LaunchHealthNoticeView::s_instance;

void LaunchHealthNoticeView::Awake()
{
    // The latest creation wins.
    s_instance = RefTo(this);
    transform()->SetLocalScale({1, 1, 1});
    // Font and sprites must be settled before BuildView, because each text and image takes its own
    // copy of the reference while it is built. A font already set by scene data is kept.
    if (!_font.alive()) _font = Font::GetDefault();
    ResolveAlterSprites();
    // The dialog's button needs an event system for its clicks. One is created only when none is
    // current, so an existing one is left in charge.
    if (!EventSystem::current()) {
        GameObject* es = GameObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        es->AddComponent<StandaloneInputModule>();
    }
    BuildView();
    // The root is a separate object from the one carrying this view, so deactivating it does not
    // deactivate the object on which the fade routine is started.
    _root->SetActive(false);
    _fadeRoutine = StartRoutine(ShowWithFadeIn());
}

void LaunchHealthNoticeView::ResolveAlterSprites()
{
    // Each sprite is tested on its own, so scene data may replace one and leave the others to
    // their default resources.
    if (!_alterBgSprite.alive()) _alterBgSprite = Resources::Load<Sprite>(AlterBgSpritePath);
    if (!_alterTitleBarSprite.alive()) _alterTitleBarSprite = Resources::Load<Sprite>(AlterTitleBarSpritePath);
    if (!_alterButtonSprite.alive()) _alterButtonSprite = Resources::Load<Sprite>(AlterButtonSpritePath);
}

namespace {

// Anchors and pivot at the parent's centre: the size is the rectangle's, the position its centre's offset.
void Centre(RectTransform* r, Vector2 size, Vector2 position, bool setPivot)
{
    // With both anchors on one point the size does not depend on the parent. A 560 by 64 rectangle
    // at y 108 covers y 76 to 140 from the parent's centre.
    r->SetAnchorMin({0.5f, 0.5f});
    r->SetAnchorMax({0.5f, 0.5f});
    if (setPivot) r->SetPivot({0.5f, 0.5f});
    r->SetSizeDelta(size);
    r->SetAnchoredPosition(position);
}

}  // namespace

void LaunchHealthNoticeView::BuildView()
{
    // A second call while the tree is alive does nothing, which prevents a duplicate canvas.
    if (_root.alive()) return;
    int layer = LayerMask::NameToLayer("UI");

    GameObject* root = GameObject::Create("LaunchHealthNoticeView");
    root->layer = layer;
    _root = RefTo(root);
    Canvas* canvas = root->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::ScreenSpaceOverlay;
    canvas->sortingOrder = 500;
    _canvas = RefTo(canvas);
    CanvasScaler* scaler = root->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {960, 640};
    scaler->matchWidthOrHeight = 0.5f;
    // Called after the mode, reference resolution and match value are written, so that it works
    // from them, and before any child is built.
    scaler->Handle();
    root->AddComponent<GraphicRaycaster>();

    BuildHealthNotice(root->transform(), layer);
    BuildAlterWindow(root->transform(), layer);
}

void LaunchHealthNoticeView::BuildHealthNotice(Transform* parent, int layer)
{
    RectTransform* health = CreateRect("HealthNotice", parent, layer);
    StretchFull(health);
    CanvasGroup* group = health->gameObject()->AddComponent<CanvasGroup>();
    // The notice is display only: its group neither reacts to input nor blocks it from what lies
    // behind.
    group->interactable = false;
    group->blocksRaycasts = false;
    _healthCanvasGroup = RefTo(group);

    RectTransform* panel = CreateRect("Panel", health, layer);
    Centre(panel, {620, 320}, {0, 0}, true);

    RectTransform* desc = CreateRect("Desc", panel, layer);
    // Covers y -84 to 60 in a panel reaching from -160 to 160. The title starts at 76, which
    // leaves a gap of 16 between the two boxes.
    Centre(desc, {560, 144}, {0, -12}, true);
    CreateText(desc, DescText, 30, TextAnchor::MiddleCenter, Color::white());

    RectTransform* title = CreateRect("Title", panel, layer);
    Centre(title, {560, 64}, {0, 108}, true);
    CreateText(title, TitleText, 40, TextAnchor::MiddleCenter, Color::white());
}

void LaunchHealthNoticeView::BuildAlterWindow(Transform* parent, int layer)
{
    RectTransform* alter = CreateRect("AlterWindow", parent, layer);
    StretchFull(alter);
    // The dialog is built along with the notice but starts inactive. _alterRoot keeps the object
    // to switch on when it has to appear.
    alter->gameObject()->SetActive(false);
    _alterRoot = RefTo(alter->gameObject());

    RectTransform* window = CreateRect("Window", alter, layer);
    // The parts below are placed relative to this window's centre, so moving or resizing the
    // dialog starts here.
    Centre(window, {555, 362}, {0, 26}, true);

    RectTransform* bg = CreateRect("bg", window, layer);
    StretchFull(bg);
    CreateSpriteImage(bg, _alterBgSprite, ImageType::Sliced, false);

    RectTransform* ground = CreateRect("ground1", window, layer);
    Centre(ground, {450, 138}, {0, 56}, false);
    CreateSpriteImage(ground, _alterTitleBarSprite, ImageType::Sliced, false);

    RectTransform* content = CreateRect("content", window, layer);
    Centre(content, {500, 100}, {0, 55}, false);
    // The reference is kept because the message can differ each time the dialog is shown; the
    // default is only the initial text.
    _alterContentText = RefTo(CreateText(content, AlterDefaultContent, 25, TextAnchor::MiddleCenter, AlterTextColor));

    BuildAlterButton(window, layer);
}

void LaunchHealthNoticeView::BuildAlterButton(RectTransform* window, int layer)
{
    RectTransform* ok = CreateRect("okBtn", window, layer);
    Centre(ok, {162, 64}, {0, -83.6f}, false);
    _alterButtonRect = RefTo(ok);
    // The only image here that accepts raycasts. The caption on top refuses them, so a press on
    // the text still lands on the button.
    Image* okImage = CreateSpriteImage(ok, _alterButtonSprite, ImageType::Simple, true);
    Button* button = ok->gameObject()->AddComponent<Button>();
    button->targetGraphic = RefTo<Graphic>(okImage);
    // The button's built-in state change is off; the pointer-down and pointer-up entries below
    // call the view's own handlers.
    button->transition = Transition::None;
    button->onClick.AddListener(this, &LaunchHealthNoticeView::OnAlterConfirmClicked);
    _alterConfirmButton = RefTo(button);
    EventTrigger* trigger = ok->gameObject()->AddComponent<EventTrigger>();
    // The tree can outlive the view by a frame (its destruction is deferred): the entries reach the view only
    // while it is alive.
    Ref<LaunchHealthNoticeView> self = RefTo(this);
    AddTrigger(trigger, EventTriggerType::PointerDown, [self](BaseEventData& e) {
        if (self.alive()) self->OnAlterButtonDown(e);
    });
    AddTrigger(trigger, EventTriggerType::PointerUp, [self](BaseEventData& e) {
        if (self.alive()) self->OnAlterButtonUp(e);
    });
    _alterButtonTrigger = RefTo(trigger);

    RectTransform* label = CreateRect("Label", ok, layer);
    StretchFull(label);
    // Raised by 5 units, same size as the button.
    label->SetOffsetMin({0, 5});
    label->SetOffsetMax({0, 5});
    _alterButtonText = RefTo(CreateText(label, AlterDefaultButton, 25, TextAnchor::MiddleCenter, AlterTextColor));
}

RectTransform* LaunchHealthNoticeView::CreateRect(const std::string& name, Transform* parent, int layer)
{
    GameObject* go = GameObject::Create(name);
    RectTransform* rect = go->AddComponent<RectTransform>();
    go->layer = layer;
    rect->SetParent(parent, false);
    return rect;
}

void LaunchHealthNoticeView::StretchFull(RectTransform* rect)
{
    // Anchors on opposite corners with zero offsets make the rectangle equal to its parent and
    // keep it so when the parent changes size. Inside the 555 by 362 window, "bg" is also 555 by
    // 362.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
}

Text* LaunchHealthNoticeView::CreateText(RectTransform* rect, const std::string& content, int fontSize,
                                         TextAnchor alignment, Color color)
{
    // Reads _font, which is why this helper is a member while the other creation helpers are
    // static.
    Text* text = rect->gameObject()->AddComponent<Text>();
    text->font = _font;
    text->text = content;
    text->fontSize = fontSize;
    text->alignment = alignment;
    text->color = color;
    // Text that outgrows its rectangle is drawn past the edges instead of being wrapped or cut, so
    // a long message needs its own line breaks.
    text->horizontalOverflow = HorizontalWrapMode::Overflow;
    text->verticalOverflow = VerticalWrapMode::Overflow;
    text->raycastTarget = false;
    return text;
}

Image* LaunchHealthNoticeView::CreateSpriteImage(RectTransform* rect, Ref<Sprite> sprite, ImageType type,
                                                 bool raycastTarget)
{
    Image* image = rect->gameObject()->AddComponent<Image>();
    image->sprite = sprite;
    image->type = type;
    image->color = Color::white();
    image->raycastTarget = raycastTarget;
    return image;
}

void LaunchHealthNoticeView::AddTrigger(EventTrigger* trigger, EventTriggerType type,
                                        std::function<void(BaseEventData&)> callback)
{
    EventTrigger::Entry entry;
    entry.eventID = type;
    // The callback is captured by value, because the entry lives on in the trigger after this
    // function's parameter is gone.
    entry.callback.AddListener([callback](BaseEventData& e) { callback(e); });
    // Entries are appended, so adding the same event type twice gives two entries instead of
    // replacing the first.
    trigger->triggers.push_back(std::move(entry));
}

// Editor-set fields in scene data: the font and sprites by resource name.
void RegisterLaunchHealthNoticeViewFields(ComponentFields<LaunchHealthNoticeView>& f)
{
    using View = LaunchHealthNoticeView;
    f.Custom("_font", [](View& v, const nlohmann::json& j, const SceneReadContext&) {
        // A value that is not a string, such as null, leaves the field untouched, and Awake then
        // falls back to the default font.
        if (j.is_string()) v._font = Resources::Load<Font>(j.get<std::string>());
    });
    // Builds one reader per sprite field from a pointer to the member, so the three fields share
    // the same rule: a string loads a resource, anything else is ignored.
    auto sprite = [](Ref<Sprite> View::*member) {
        return [member](View& v, const nlohmann::json& j, const SceneReadContext&) {
            if (j.is_string()) v.*member = Resources::Load<Sprite>(j.get<std::string>());
        };
    };
    f.Custom("_alterBgSprite", sprite(&View::_alterBgSprite));
    f.Custom("_alterTitleBarSprite", sprite(&View::_alterTitleBarSprite));
    f.Custom("_alterButtonSprite", sprite(&View::_alterButtonSprite));
}

// The registered name is the same string that TypeName returns; a rename has to change both.
KOREL_REGISTER_COMPONENT(LaunchHealthNoticeView, "LaunchHealthNoticeView", RegisterLaunchHealthNoticeViewFields);
