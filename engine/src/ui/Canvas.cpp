/*
 * Sizes root canvases to the screen, lists their graphics in draw order and answers which graphics
 * lie under a point. Enabled canvases register in one shared list, from which the roots are picked
 * and sorted whenever they are needed. Raycasts reuse the draw order, so the graphic drawn last is
 * the first hit. Rectangles must be brought up to date by UpdateAll before a raycast, as hits are
 * tested against the rectangles as they stand. Canvas groups are looked up by walking the parents
 * on each query, with nothing cached.
 */
#include <korel/core/GameObject.h>
#include <korel/platform/Application.h>
#include <korel/ui/Canvas.h>
#include <korel/ui/Graphic.h>
#include <korel/ui/RectTransform.h>

#include <algorithm>
#include <cmath>

#include "ui/UIServices.h"

namespace korel {

namespace {
// Allocated once and not destroyed, so a canvas disabled during program exit can still remove
// itself.
std::vector<Canvas*>& Enabled()
{
    static auto* v = new std::vector<Canvas*>();
    return *v;
}

// Visits the enabled groups from the component's own object upwards. A group with
// ignoreParentGroups still counts itself, as do the others on its object; the walk ends only after
// that object is done.
template <class F>
void EachGroupAbove(const Component* at, F f)
{
    if (!at) return;
    for (Transform* t = at->transform(); t; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (!go) continue;
        bool stop = false;
        for (CanvasGroup* g : go->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            f(*g);
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return;
    }
}
}  // namespace

// The search starts at the parent, and disabled canvases above do not count. Disabling an outer
// canvas can therefore turn an inner one into a root.
bool Canvas::isRootCanvas() const
{
    for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
        if (auto* c = t->gameObject() ? t->gameObject()->GetComponent<Canvas>() : nullptr)
            if (c->enabled()) return false;
    return true;
}

RectTransform* Canvas::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

void Canvas::Awake()
{
    if (gameObject()) gameObject()->AddComponent<RectTransform>();
}

void Canvas::OnEnable()
{
    detail::EnsureUIServices();
    auto& v = Enabled();
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
    UpdateRootRect();
}

void Canvas::OnDisable()
{
    auto& v = Enabled();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Canvas::UpdateRootRect()
{
    // Both branches end in ApplyCanvasRootRect; the scaler sets the scale factor first, because
    // the rectangle's size is derived from it.
    if (auto* scaler = GetComponent<CanvasScaler>(); scaler && scaler->enabled())
        scaler->Handle();
    else
        detail::ApplyCanvasRootRect(*this);
}

std::vector<Graphic*> Canvas::GraphicsInDrawOrder() const
{
    std::vector<Graphic*> out;
    if (!gameObject() || !gameObject()->activeInHierarchy()) return out;
    std::vector<Transform*> stack{transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        GameObject* go = t->gameObject();
        // Skipping here also drops everything below the object, since its children are not pushed.
        if (!go || go->IsDestroyed() || !go->activeSelf()) continue;
        for (Graphic* g : go->GetComponents<Graphic>())
            if (g->enabled()) out.push_back(g);
        const auto& kids = t->children();
        // The stack hands back the last entry first, so children go on in reverse. Parents come
        // before their children and earlier siblings before later ones, which puts later siblings
        // on top.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

std::vector<Canvas*> Canvas::RootCanvases()
{
    std::vector<Canvas*> out;
    for (Canvas* c : Enabled())
        if (!c->IsDestroyed() && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
    // Stable, so canvases with equal sortingOrder stay in the order they were enabled.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

void Canvas::UpdateAll()
{
    for (Canvas* c : RootCanvases()) c->UpdateRootRect();
}

namespace detail {
void ApplyCanvasRootRect(Canvas& c)
{
    if (!c.isRootCanvas()) return;
    RectTransform* rt = c.rectTransform();
    if (!rt) return;
    float s = c.scaleFactor();
    float sw = float(Screen::width()), sh = float(Screen::height());
    // Size times scale gives the screen again: 1920 x 1080 at a factor of 2 makes a 960 x 540
    // canvas, scaled by 2 and centred at (960, 540).
    Vector2 size{sw / s, sh / s};
    if (!(rt->anchorMin() == Vector2{0, 0})) rt->SetAnchorMin({0, 0});
    if (!(rt->anchorMax() == Vector2{0, 0})) rt->SetAnchorMax({0, 0});
    if (!(rt->pivot() == Vector2{0.5f, 0.5f})) rt->SetPivot({0.5f, 0.5f});
    if (!(rt->sizeDelta() == size)) rt->SetSizeDelta(size);
    Vector3 pos{sw * 0.5f, sh * 0.5f, 0};
    if (!(rt->localPosition() == pos)) rt->SetLocalPosition(pos);
    Vector3 scale{s, s, s};
    if (!(rt->localScale() == scale)) rt->SetLocalScale(scale);
    if (!(rt->localRotation() == Quaternion::identity())) rt->SetLocalRotation(Quaternion::identity());
}
}  // namespace detail

float CanvasScaler::ComputeScaleFactor(Vector2 screen) const
{
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
    if (screen.x <= 0 || screen.y <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
    float rw = screen.x / referenceResolution.x, rh = screen.y / referenceResolution.y;
    // With a reference of 800 x 600 on a 1600 x 600 screen the ratios are 2 and 1. Expand takes 1,
    // so the canvas is 1600 x 600 and covers the reference; Shrink takes 2, so it is 800 x 300 and
    // stays within it.
    switch (screenMatchMode) {
    case ScreenMatchMode::Expand: return std::min(rw, rh);
    case ScreenMatchMode::Shrink: return std::max(rw, rh);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
        // Blending in log space keeps the match symmetric: doubling width or height weighs the same.
        float lw = std::log2(rw), lh = std::log2(rh);
        // Match 0 follows the width and 1 the height. Ratios 2 and 1 at 0.5 give 2^0.5, about
        // 1.41.
        return std::pow(2.0f, lw + (lh - lw) * Clamp01(matchWidthOrHeight));
    }
    }
}

void CanvasScaler::Handle()
{
    Canvas* c = GetComponent<Canvas>();
    if (!c || !c->isRootCanvas()) return;
    c->SetScaleFactor(ComputeScaleFactor({float(Screen::width()), float(Screen::height())}));
    c->referencePixelsPerUnit = referencePixelsPerUnit;
    detail::ApplyCanvasRootRect(*c);
}

float CanvasGroup::EffectiveAlpha(const Component* at)
{
    float a = 1.0f;
    // Nested groups multiply: 0.5 inside 0.5 gives 0.25.
    EachGroupAbove(at, [&](const CanvasGroup& g) { a *= g.alpha; });
    return a;
}

bool CanvasGroup::AllowsRaycasts(const Component* at)
{
    bool ok = true;
    EachGroupAbove(at, [&](const CanvasGroup& g) { ok = ok && g.blocksRaycasts; });
    return ok;
}

bool CanvasGroup::AllowsInteraction(const Component* at)
{
    bool ok = true;
    EachGroupAbove(at, [&](const CanvasGroup& g) { ok = ok && g.interactable; });
    return ok;
}

std::vector<RaycastResult> GraphicRaycaster::Raycast(Vector2 p) const
{
    std::vector<RaycastResult> out;
    Canvas* c = GetComponent<Canvas>();
    if (!c || !c->isActiveAndEnabled() || !isActiveAndEnabled()) return out;
    auto graphics = c->GraphicsInDrawOrder();
    for (size_t i = 0; i < graphics.size(); ++i) {
        Graphic* g = graphics[i];
        if (!g->raycastTarget || !CanvasGroup::AllowsRaycasts(g)) continue;
        RectTransform* rt = g->rectTransform();
        if (!rt || !rt->ContainsWorldPoint(p)) continue;
        // The depth is the index in the full draw order, counting graphics that were skipped as
        // well.
        out.push_back({g, g->gameObject(), c->sortingOrder, int(i)});
    }
    std::stable_sort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) { return a.depth > b.depth; });
    return out;
}

std::vector<RaycastResult> GraphicRaycaster::RaycastAll(Vector2 p)
{
    std::vector<RaycastResult> out;
    for (Canvas* c : Canvas::RootCanvases())
        for (GraphicRaycaster* r : c->gameObject()->GetComponents<GraphicRaycaster>()) {
            auto hits = r->Raycast(p);
            out.insert(out.end(), hits.begin(), hits.end());
        }
    // The sorting order decides before depth: a hit at order 1, depth 0 comes ahead of one at
    // order 0, depth 9.
    std::stable_sort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) {
        return a.sortingOrder != b.sortingOrder ? a.sortingOrder > b.sortingOrder : a.depth > b.depth;
    });
    return out;
}

}  // namespace korel
