// The notice's fades, the retry dialog and the dialog button's press handling.
#include "Launch/LaunchHealthNoticeView.h"
#include "Launch/LoadDll.h"

#include <korel/core/GameObject.h>
#include <korel/time/Time.h>
#include <korel/ui/Input.h>

using namespace korel;

Routine LaunchHealthNoticeView::ShowWithFadeIn()
{
    co_await NextFrame();
    if (!_healthCanvasGroup.alive() || !_root.alive()) co_return;
    _healthCanvasGroup->alpha = 0;
    _root->SetActive(true);
    LoadDll::MarkLaunchHealthNoticeShown();
    co_await FadeHealthAlpha(1.0f, FadeInDuration);
    _fadeRoutine = {};
}

Routine LaunchHealthNoticeView::FadeHealthAlpha(float targetAlpha, float duration)
{
    if (!_healthCanvasGroup.alive()) co_return;
    float startAlpha = _healthCanvasGroup->alpha;
    if (duration <= 0) {
        _healthCanvasGroup->alpha = targetAlpha;
        co_return;
    }
    // Real time: the game's time scale does not stretch the fade.
    float startTime = Time::unscaledTime();
    while (true) {
        // The group can go with its tree while the fade waits.
        if (!_healthCanvasGroup.alive()) co_return;
        float t = Clamp01((Time::unscaledTime() - startTime) / duration);
        _healthCanvasGroup->alpha = startAlpha + (targetAlpha - startAlpha) * t;
        if (t >= 1.0f) {
            _healthCanvasGroup->alpha = targetAlpha;
            co_return;
        }
        co_await NextFrame();
    }
}

Routine LaunchHealthNoticeView::HideWithFadeOut()
{
    if (_fadeRoutine.valid()) {
        // Stops the fade it runs inline too, so no later step of the fade-in writes the alpha.
        StopRoutine(_fadeRoutine);
        _fadeRoutine = {};
        LoadDll::MarkLaunchHealthNoticeShown();
    }
    if (!_healthCanvasGroup.alive() || !_root.alive() || !_root->activeSelf()) co_return;
    co_await FadeHealthAlpha(0.0f, FadeOutDuration);
    if (_root.alive()) _root->SetActive(false);
}

Routine LaunchHealthNoticeView::FadeOutBeforeMainScene()
{
    if (!s_instance.alive()) co_return;
    co_await s_instance->StartRoutine(s_instance->HideWithFadeOut());
}

Routine LaunchHealthNoticeView::ShowAlterAndWaitForRetry(std::optional<std::string> content,
                                                         std::optional<std::string> buttonText)
{
    if (!s_instance.alive()) co_return;
    RoutineHandle dialog = s_instance->StartRoutine(s_instance->ShowAlterInternal(std::move(content), std::move(buttonText)));
    co_await dialog;
}

Routine LaunchHealthNoticeView::ShowAlterInternal(std::optional<std::string> content, std::optional<std::string> buttonText)
{
    if (!_alterRoot.alive() || !_root.alive()) co_return;
    // A click that was never consumed must not close this dialog.
    _alterConfirmed = false;
    if (_fadeRoutine.valid()) {
        StopRoutine(_fadeRoutine);
        _fadeRoutine = {};
    }
    if (_healthCanvasGroup.alive()) _healthCanvasGroup->alpha = 0;
    if (_canvas.alive()) _canvas->sortingOrder = 600;
    if (_alterContentText.alive()) _alterContentText->text = content ? *content : std::string(AlterDefaultContent);
    if (_alterButtonText.alive()) _alterButtonText->text = buttonText ? *buttonText : std::string(AlterDefaultButton);
    _root->SetActive(true);
    _alterRoot->SetActive(true);
    if (_alterButtonRect.alive()) _alterButtonRect->SetLocalScale({1, 1, 1});
    while (!_alterConfirmed) co_await NextFrame();
    if (_alterRoot.alive()) _alterRoot->SetActive(false);
    if (_canvas.alive()) _canvas->sortingOrder = 500;
}

bool LaunchHealthNoticeView::ConsumeAlterRetryConfirmed()
{
    if (!s_instance.alive()) return false;
    bool confirmed = s_instance->_alterConfirmed;
    s_instance->_alterConfirmed = false;
    return confirmed;
}

void LaunchHealthNoticeView::OnAlterConfirmClicked() { _alterConfirmed = true; }

void LaunchHealthNoticeView::OnAlterButtonDown(BaseEventData&)
{
    if (_alterConfirmButton.alive() && _alterConfirmButton->interactable() && _alterButtonRect.alive()) {
        _alterButtonPressed = true;
        _alterButtonRect->SetLocalScale(Vector3::one() * AlterButtonPressedScale);
    }
}

void LaunchHealthNoticeView::OnAlterButtonUp(BaseEventData&)
{
    _alterButtonPressed = false;
    if (_alterButtonRect.alive()) _alterButtonRect->SetLocalScale({1, 1, 1});
}

void LaunchHealthNoticeView::Update()
{
    // Restores the button when its pointer-up never arrived.
    if (_alterButtonPressed && _alterButtonRect.alive() && !Input::GetMouseButton(0)) {
        _alterButtonPressed = false;
        _alterButtonRect->SetLocalScale({1, 1, 1});
    }
}

void LaunchHealthNoticeView::OnDestroy()
{
    // A newer instance stays registered.
    if (s_instance == RefTo(this)) s_instance = {};
    if (_alterConfirmButton.alive())
        _alterConfirmButton->onClick.RemoveListener(this, &LaunchHealthNoticeView::OnAlterConfirmClicked);
    if (_alterButtonTrigger.alive()) _alterButtonTrigger->triggers.clear();
    if (_root.alive()) Destroy(_root);
}
