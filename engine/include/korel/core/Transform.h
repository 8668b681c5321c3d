#pragma once
#include <korel/core/Component.h>
#include <korel/core/Math.h>

#include <span>
#include <vector>

namespace korel {

class Transform : public Component {
public:
    std::string TypeName() const override { return "Transform"; }

    Transform* parent() const { return m_parent; }
    // Keeps the world placement when `worldPositionStays`, else the local values.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    // The children in order; the view lasts until the children next change.
    std::span<Transform* const> children() const;
    int childCount() const { return int(m_childSlots.size() - m_childBegin - m_childHoles); }
    Transform* GetChild(int i) const;  // std::out_of_range past the children
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    Transform* Find(const std::string& childName) const;  // direct children by name

    Vector3 localPosition() const { return m_localPosition; }
    void SetLocalPosition(Vector3 p) { m_localPosition = p; Changed(); }
    Quaternion localRotation() const { return m_localRotation; }
    void SetLocalRotation(Quaternion q) { m_localRotation = q.Normalized(); Changed(); }
    Vector3 localScale() const { return m_localScale; }
    void SetLocalScale(Vector3 s) { m_localScale = s; Changed(); }
    Vector3 localEulerAngles() const { return m_localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const;

    void Rotate(Vector3 eulerDegrees, bool worldSpace = false);
    void Translate(Vector3 delta) { SetLocalPosition(m_localPosition + delta); }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }
    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint(p); }

protected:
    // Derived transforms (rectangles) recompute their layout.
    virtual void Changed() {}
    void OnObjectDestroyed() override;

private:
    friend struct detail::SceneObjects;
    // Moves hierarchy and local values from another transform (a derived transform replacing a plain one).
    void TakeOver(Transform& old);
    void AddChild(Transform* c);
    void RemoveChild(Transform* c);
    void CloseUpChildren(bool toFront) const;
    Transform* m_parent = nullptr;
    // The children are m_childSlots from m_childBegin on, with m_childHoles empty slots (nullptr) left by removals
    // from the middle, closed up before the list is next read. A removal from either end only moves that end, so
    // that children going one by one, or with their parent, cost the same each however many there are.
    mutable std::vector<Transform*> m_childSlots;
    mutable size_t m_childBegin = 0;
    mutable size_t m_childHoles = 0;
    mutable size_t m_slot = 0;  // this one's place in its parent's m_childSlots
    Vector3 m_localPosition{};
    Quaternion m_localRotation{};
    Vector3 m_localScale{1, 1, 1};
};

}  // namespace korel
