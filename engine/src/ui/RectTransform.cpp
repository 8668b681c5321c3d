/*
 * Derives rectangles from anchors, size delta and pivot, and keeps the local position in step with
 * them. The local origin is the pivot, and sizes are not stored but computed from the parent on
 * each call. The offset setters rewrite size and position together and then run the layout, which
 * goes on down to the rectangles below.
 */
#include <korel/ui/RectTransform.h>

namespace korel {

Vector2 RectTransform::offsetMin() const
{
    return {m_anchoredPosition.x - m_sizeDelta.x * m_pivot.x, m_anchoredPosition.y - m_sizeDelta.y * m_pivot.y};
}

Vector2 RectTransform::offsetMax() const
{
    return {m_anchoredPosition.x + m_sizeDelta.x * (1 - m_pivot.x),
            m_anchoredPosition.y + m_sizeDelta.y * (1 - m_pivot.y)};
}

// Moving one corner keeps the other where it is.
void RectTransform::SetOffsetMin(Vector2 v)
{
    // With pivot 0.5, size 100 and position 0, the offsets are -50 and 50. Setting the minimum to
    // -30 gives d = 20, size 80 and position 10, so the maximum is still 10 + 40 = 50.
    Vector2 d = v - offsetMin();
    m_sizeDelta = m_sizeDelta - d;
    m_anchoredPosition = m_anchoredPosition + Vector2{d.x * (1 - m_pivot.x), d.y * (1 - m_pivot.y)};
    Changed();
}

void RectTransform::SetOffsetMax(Vector2 v)
{
    Vector2 d = v - offsetMax();
    m_sizeDelta = m_sizeDelta + d;
    m_anchoredPosition = m_anchoredPosition + Vector2{d.x * m_pivot.x, d.y * m_pivot.y};
    Changed();
}

Rect RectTransform::ParentRect() const
{
    // Without a rectangle as parent the anchors add nothing, and the size is the size delta alone.
    if (auto* p = dynamic_cast<RectTransform*>(parent())) return p->rect();
    return {};
}

Rect RectTransform::rect() const
{
    Rect pr = ParentRect();
    // A parent width of 200 with anchors 0 and 1 and a size delta of -20 gives 180.
    float w = pr.width * (m_anchorMax.x - m_anchorMin.x) + m_sizeDelta.x;
    float h = pr.height * (m_anchorMax.y - m_anchorMin.y) + m_sizeDelta.y;
    return {-m_pivot.x * w, -m_pivot.y * h, w, h};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const
{
    Rect r = rect();
    Matrix4x4 m = localToWorldMatrix();
    return {m.MultiplyPoint({r.x, r.y, 0}), m.MultiplyPoint({r.x, r.yMax(), 0}),
            m.MultiplyPoint({r.xMax(), r.yMax(), 0}), m.MultiplyPoint({r.xMax(), r.y, 0})};
}

Rect RectTransform::WorldRect() const
{
    auto c = GetWorldCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& v : c) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool RectTransform::ContainsWorldPoint(Vector2 p) const
{
    // Tested in local space, so a rotated rectangle is matched exactly, unlike with the bounds
    // from WorldRect. Points on the edge count as inside.
    Matrix4x4 inv = localToWorldMatrix().Inverse();
    Vector3 l = inv.MultiplyPoint({p.x, p.y, 0});
    Rect r = rect();
    return l.x >= r.x && l.x <= r.xMax() && l.y >= r.y && l.y <= r.yMax();
}

void RectTransform::UpdateLayout()
{
    // A call that comes back here while the position is being set returns at once.
    if (m_inLayout) return;
    m_inLayout = true;
    if (dynamic_cast<RectTransform*>(parent())) {
        Rect pr = ParentRect();
        // The pivot's share of the way between the anchors: for a parent from -100 to 100, anchors
        // 0.25 and 0.75 and pivot 0, x is -50.
        Vector2 ref{pr.x + pr.width * (m_anchorMin.x + (m_anchorMax.x - m_anchorMin.x) * m_pivot.x),
                    pr.y + pr.height * (m_anchorMin.y + (m_anchorMax.y - m_anchorMin.y) * m_pivot.y)};
        Vector3 lp = localPosition();
        Vector3 want{ref.x + m_anchoredPosition.x, ref.y + m_anchoredPosition.y, lp.z};
        if (!(want == lp)) SetLocalPosition(want);
    }
    m_inLayout = false;
    // Done even if this position did not change, since a new size alone moves the children's
    // anchor points.
    for (Transform* c : children()) {
        if (auto* rc = dynamic_cast<RectTransform*>(c)) {
            rc->UpdateLayout();
        } else {
            // A plain transform in between: rectangles below it still follow their own values.
            std::vector<Transform*> stack(c->children().begin(), c->children().end());
            while (!stack.empty()) {
                Transform* t = stack.back();
                stack.pop_back();
                if (auto* r = dynamic_cast<RectTransform*>(t))
                    r->UpdateLayout();
                else
                    stack.insert(stack.end(), t->children().begin(), t->children().end());
            }
        }
    }
}

void RectTransform::Changed() { UpdateLayout(); }

}  // namespace korel
