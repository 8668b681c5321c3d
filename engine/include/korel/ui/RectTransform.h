#pragma once
#include <korel/core/Transform.h>

#include <array>

namespace korel {

// The transform of a user-interface object: a rectangle placed relative to its parent's rectangle.
// World space of an overlay canvas is the screen in pixels, origin at the bottom-left corner, y up.
class RectTransform : public Transform {
public:
    std::string TypeName() const override { return "RectTransform"; }

    Vector2 anchorMin() const { return m_anchorMin; }
    void SetAnchorMin(Vector2 v) { m_anchorMin = v; Changed(); }
    Vector2 anchorMax() const { return m_anchorMax; }
    void SetAnchorMax(Vector2 v) { m_anchorMax = v; Changed(); }
    Vector2 pivot() const { return m_pivot; }
    void SetPivot(Vector2 v) { m_pivot = v; Changed(); }
    // Size beyond the anchors' span (the plain size when both anchors meet).
    Vector2 sizeDelta() const { return m_sizeDelta; }
    void SetSizeDelta(Vector2 v) { m_sizeDelta = v; Changed(); }
    // Offset of the pivot from the anchors' reference point.
    Vector2 anchoredPosition() const { return m_anchoredPosition; }
    void SetAnchoredPosition(Vector2 v) { m_anchoredPosition = v; Changed(); }
    // Lower-left and upper-right corners relative to the lower-left and upper-right anchors.
    Vector2 offsetMin() const;
    void SetOffsetMin(Vector2 v);
    Vector2 offsetMax() const;
    void SetOffsetMax(Vector2 v);

    // The rectangle in its own space, relative to the pivot.
    Rect rect() const;
    // Corners in world space: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> GetWorldCorners() const;
    // The axis-aligned bounds of the world corners.
    Rect WorldRect() const;
    // Whether a world (screen) point lies inside the rectangle, scale and rotation included.
    bool ContainsWorldPoint(Vector2 p) const;

    // Recomputes the placement of this rectangle and every rectangle below it.
    void UpdateLayout();

protected:
    void Changed() override;

private:
    Rect ParentRect() const;
    Vector2 m_anchorMin{0.5f, 0.5f};
    Vector2 m_anchorMax{0.5f, 0.5f};
    Vector2 m_pivot{0.5f, 0.5f};
    Vector2 m_sizeDelta{100, 100};
    Vector2 m_anchoredPosition{0, 0};
    bool m_inLayout = false;
};

}  // namespace korel
