/*
 * Turns the left mouse button into press, release and click calls on UI objects, and holds the
 * button logic that reacts to them. Once per frame the current event system lays out the canvases
 * and then lets its input module raycast and dispatch. The module remembers the pressed object
 * between frames, because a click is decided only at release. Buttons check their own state again
 * at each call and do not rely on the press having been accepted.
 */
#include <korel/time/Time.h>
#include <korel/ui/Button.h>
#include <korel/ui/Canvas.h>
#include <korel/ui/Events.h>
#include <korel/ui/Graphic.h>
#include <korel/ui/Input.h>

#include <algorithm>

#include "ui/UIServices.h"

namespace korel {

namespace {
std::vector<EventSystem*>& Systems()
{
    static auto* v = new std::vector<EventSystem*>();
    return *v;
}
}  // namespace

EventSystem* EventSystem::current()
{
    // The system enabled earliest wins; the others return at once from Update, so input is not
    // dispatched twice.
    for (EventSystem* s : Systems())
        if (!s->IsDestroyed()) return s;
    return nullptr;
}

void EventSystem::OnEnable()
{
    detail::EnsureUIServices();
    auto& v = Systems();
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void EventSystem::OnDisable()
{
    auto& v = Systems();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void EventSystem::Update()
{
    if (current() != this) return;
    // Layout first, so that hits are tested against this frame's rectangles.
    Canvas::UpdateAll();
    if (auto* m = GetComponent<StandaloneInputModule>(); m && m->isActiveAndEnabled()) m->Process();
}

void StandaloneInputModule::Process()
{
    Vector2 pos = Input::mousePosition();
    bool down = Input::GetMouseButtonDown(0);
    bool up = Input::GetMouseButtonUp(0);
    // Frames without a press or release skip the raycast altogether, so the pointer data keeps its
    // last values.
    if (!down && !up) return;
    auto hits = GraphicRaycaster::RaycastAll(pos);
    GameObject* over = hits.empty() ? nullptr : hits.front().gameObject;
    m_pointer.position = pos;
    m_pointer.pointerEnter = over;
    m_pointer.pointerId = -1;
    if (down) {
        m_pointer.used = false;
        m_pointer.pressPosition = pos;
        m_pointer.eligibleForClick = true;
        m_pointer.rawPointerPress = over;
        m_raw = Ref<GameObject>(over);
        // An object that handles only clicks is still remembered as the press target, or its click
        // could not be matched at release.
        GameObject* target = ExecuteEvents::GetEventHandler<IPointerDownHandler>(over);
        if (target)
            ExecuteEvents::Execute<IPointerDownHandler>(target, m_pointer, &IPointerDownHandler::OnPointerDown);
        else
            target = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        m_press = Ref<GameObject>(target);
        m_pointer.pointerPress = m_press.get();
        m_pointer.clickTime = Time::unscaledTime();
        m_pressed = true;
    }
    // A press and release within one frame run through both blocks in order. A release with no
    // recorded press is ignored.
    if (up && m_pressed) {
        GameObject* press = m_press.get();
        m_pointer.pointerPress = press;
        m_pointer.rawPointerPress = m_raw.get();
        if (press) ExecuteEvents::Execute<IPointerUpHandler>(press, m_pointer, &IPointerUpHandler::OnPointerUp);
        // The release goes to the pressed object wherever the pointer is now, but a click needs
        // the same object under it. Pressing A and letting go over B gives A its release and
        // neither of them a click.
        GameObject* clickTarget = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        if (press && press == clickTarget && m_pointer.eligibleForClick)
            ExecuteEvents::Execute<IPointerClickHandler>(press, m_pointer, &IPointerClickHandler::OnPointerClick);
        m_pointer.eligibleForClick = false;
        m_pointer.pointerPress = nullptr;
        m_pointer.rawPointerPress = nullptr;
        m_press.reset();
        m_raw.reset();
        m_pressed = false;
    }
}

void EventTrigger::Run(EventTriggerType type, BaseEventData& e)
{
    // The size is read on each pass, so triggers appended by a callback are reached too.
    for (size_t i = 0; i < triggers.size(); ++i)
        if (triggers[i].eventID == type) {
            auto cb = triggers[i].callback;  // the list may change inside the callback
            cb.Invoke(e);
        }
}

void Button::SetInteractable(bool on)
{
    m_interactable = on;
    ApplyTransition();
}

bool Button::IsInteractable() const { return m_interactable && CanvasGroup::AllowsInteraction(this); }

void Button::OnPointerDown(PointerEventData&)
{
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    m_pressed = true;
    ApplyTransition();
}

void Button::OnPointerUp(PointerEventData&)
{
    // No interactable check here: a button switched off while held must still leave its pressed
    // state.
    m_pressed = false;
    ApplyTransition();
}

void Button::OnPointerClick(PointerEventData&)
{
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnDisable()
{
    m_pressed = false;
    ApplyTransition();
}

void Button::ApplyTransition()
{
    if (transition != Transition::ColorTint || !targetGraphic.alive()) return;
    // Disabled takes precedence over pressed, so a held button that is switched off shows the
    // disabled colour.
    targetGraphic->SetTint(!IsInteractable() ? disabledColor : m_pressed ? pressedColor : normalColor);
}

}  // namespace korel
