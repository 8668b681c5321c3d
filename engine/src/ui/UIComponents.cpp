// User-interface component types that scene files can name.
#include <korel/scene/ComponentRegistry.h>
#include <korel/ui/Canvas.h>
#include <korel/ui/Events.h>
#include <korel/ui/RectTransform.h>

namespace korel {
namespace {
// Element 0 is x and element 1 is y, so [0.5, 1] gives x 0.5 and y 1. A shorter array or an
// element that is not a number throws; elements after the second are ignored.
Vector2 ReadVector2(const nlohmann::json& j) { return {j.at(0).get<float>(), j.at(1).get<float>()}; }
}  // namespace

// These values pass through the setters as two-number arrays, unlike the Field entries below,
// which name a member directly.
KOREL_REGISTER_COMPONENT(RectTransform, "RectTransform", [](auto& f) {
    f.Custom("anchorMin", [](RectTransform& t, const nlohmann::json& j, const SceneReadContext&) { t.SetAnchorMin(ReadVector2(j)); });
    f.Custom("anchorMax", [](RectTransform& t, const nlohmann::json& j, const SceneReadContext&) { t.SetAnchorMax(ReadVector2(j)); });
    f.Custom("pivot", [](RectTransform& t, const nlohmann::json& j, const SceneReadContext&) { t.SetPivot(ReadVector2(j)); });
    f.Custom("sizeDelta", [](RectTransform& t, const nlohmann::json& j, const SceneReadContext&) { t.SetSizeDelta(ReadVector2(j)); });
    f.Custom("anchoredPosition",
             [](RectTransform& t, const nlohmann::json& j, const SceneReadContext&) { t.SetAnchoredPosition(ReadVector2(j)); });
});
// The quoted names are what scene files refer to, so renaming one breaks the scenes that use it.
KOREL_REGISTER_COMPONENT(Canvas, "Canvas", [](auto& f) { f.Field("sortingOrder", &Canvas::sortingOrder); });
KOREL_REGISTER_COMPONENT(CanvasGroup, "CanvasGroup", [](auto& f) {
    f.Field("alpha", &CanvasGroup::alpha);
    f.Field("interactable", &CanvasGroup::interactable);
    f.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    f.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
});
// With nullptr, the type is registered by name and describes no fields.
KOREL_REGISTER_COMPONENT(GraphicRaycaster, "GraphicRaycaster", nullptr);
KOREL_REGISTER_COMPONENT(EventSystem, "EventSystem", nullptr);
KOREL_REGISTER_COMPONENT(StandaloneInputModule, "StandaloneInputModule", nullptr);

}  // namespace korel
