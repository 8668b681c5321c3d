#pragma once
#include <korel/ui/Events.h>

namespace korel {

class Graphic;

enum class Transition { None, ColorTint };

// A clickable control. With the colour-tint transition its target graphic is tinted while pressed or disabled.
class Button : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    std::string TypeName() const override { return "Button"; }

    Ref<Graphic> targetGraphic;
    Transition transition = Transition::ColorTint;
    Color normalColor = Color::white();
    Color pressedColor{0.784f, 0.784f, 0.784f, 1};
    Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};
    UIEvent<> onClick;

    // The button's own flag; canvas groups above it can also turn interaction off.
    bool interactable() const { return m_interactable; }
    void SetInteractable(bool on);
    bool IsInteractable() const;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;
    void OnEnable() override { ApplyTransition(); }
    void OnDisable() override;

private:
    void ApplyTransition();
    bool m_interactable = true;
    bool m_pressed = false;
};

}  // namespace korel
