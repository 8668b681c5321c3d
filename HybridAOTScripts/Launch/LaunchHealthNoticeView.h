#pragma once
// The launcher's user interface: the health notice shown during the boot, and the one-button retry dialog.
#include <korel/core/Component.h>
#include <korel/routine/Routine.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/ui/Button.h>
#include <korel/ui/Canvas.h>
#include <korel/ui/Events.h>
#include <korel/ui/Graphic.h>
#include <korel/ui/RectTransform.h>

#include <functional>
#include <optional>
#include <string>

class LaunchHealthNoticeView final : public korel::Component {
public:
    std::string TypeName() const override { return "LaunchHealthNoticeView"; }

    // Fades the notice out and hides the view; ends at once without a live view.
    static korel::Routine FadeOutBeforeMainScene();
    // Shows the retry dialog and ends once its button was clicked; ends at once without a live view.
    // No value (std::nullopt) selects the default text; an empty text is shown empty.
    static korel::Routine ShowAlterAndWaitForRetry(std::optional<std::string> content = std::string(AlterDefaultContent),
                                                   std::optional<std::string> buttonText = std::string(AlterDefaultButton));
    // Whether the dialog button was clicked since the dialog opened; clears the click.
    static bool ConsumeAlterRetryConfirmed();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    friend struct LaunchHealthNoticeViewAccess;  // tests
    friend void RegisterLaunchHealthNoticeViewFields(korel::ComponentFields<LaunchHealthNoticeView>& f);

    static constexpr const char* TitleText = "健康游戏忠告";
    static constexpr const char* DescText =
        "抵制不良游戏，拒绝盗版游戏。\n"
        "注意自我保护，谨防受骗上当。\n"
        "适度游戏益脑，沉迷游戏伤身。\n"
        "合理安排时间，享受健康生活。";
    static constexpr const char* AlterDefaultContent = "下载失败，点击确认重试！";
    static constexpr const char* AlterDefaultButton = "确认";
    static constexpr const char* AlterBgSpritePath = "common_bg_tc";
    static constexpr const char* AlterTitleBarSpritePath = "common_img_jgg01";
    static constexpr const char* AlterButtonSpritePath = "common_btn_anniuxiao01";
    static constexpr float FadeInDuration = 1.0f;
    static constexpr float FadeOutDuration = 1.0f;
    static constexpr float AlterButtonPressedScale = 0.8f;
    static const korel::Color AlterTextColor;

    korel::Ref<korel::Font> _font;
    korel::Ref<korel::Sprite> _alterBgSprite;
    korel::Ref<korel::Sprite> _alterTitleBarSprite;
    korel::Ref<korel::Sprite> _alterButtonSprite;

    static korel::Ref<LaunchHealthNoticeView> s_instance;

    korel::Ref<korel::GameObject> _root;
    korel::Ref<korel::Canvas> _canvas;
    korel::Ref<korel::CanvasGroup> _healthCanvasGroup;
    korel::RoutineHandle _fadeRoutine;
    korel::Ref<korel::GameObject> _alterRoot;
    korel::Ref<korel::Text> _alterContentText;
    korel::Ref<korel::Text> _alterButtonText;
    korel::Ref<korel::Button> _alterConfirmButton;
    korel::Ref<korel::RectTransform> _alterButtonRect;
    korel::Ref<korel::EventTrigger> _alterButtonTrigger;  // the button's pointer-down and pointer-up entries
    bool _alterConfirmed = false;
    bool _alterButtonPressed = false;

    void ResolveAlterSprites();
    void BuildView();
    void BuildHealthNotice(korel::Transform* parent, int layer);
    void BuildAlterWindow(korel::Transform* parent, int layer);
    void BuildAlterButton(korel::RectTransform* window, int layer);
    static korel::RectTransform* CreateRect(const std::string& name, korel::Transform* parent, int layer);
    static void StretchFull(korel::RectTransform* rect);
    korel::Text* CreateText(korel::RectTransform* rect, const std::string& content, int fontSize,
                            korel::TextAnchor alignment, korel::Color color);
    static korel::Image* CreateSpriteImage(korel::RectTransform* rect, korel::Ref<korel::Sprite> sprite,
                                           korel::ImageType type, bool raycastTarget);
    static void AddTrigger(korel::EventTrigger* trigger, korel::EventTriggerType type,
                           std::function<void(korel::BaseEventData&)> callback);

    korel::Routine ShowWithFadeIn();
    korel::Routine HideWithFadeOut();
    korel::Routine FadeHealthAlpha(float targetAlpha, float duration);
    korel::Routine ShowAlterInternal(std::optional<std::string> content, std::optional<std::string> buttonText);
    void OnAlterConfirmClicked();
    void OnAlterButtonDown(korel::BaseEventData& eventData);
    void OnAlterButtonUp(korel::BaseEventData& eventData);
};
