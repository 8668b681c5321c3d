/*
 * Keeps the tree of transforms and works out world values from the local ones on each call by
 * walking up the parents. A parent lists its children in m_childSlots: the live part starts at
 * m_childBegin, removed children in the middle leave null holes counted by m_childHoles, and each
 * child knows its place through m_slot. Code that moves a child must keep these four in step, and
 * code that reads by sibling index must first close the holes.
 */
#include <korel/core/GameObject.h>
#include <korel/core/Transform.h>
#include <korel/log/Log.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/Internal.h"

namespace korel {

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    if (parent == m_parent) return;
    // Only a transform with children can be above the new parent (a cycle); scene files attach leaves.
    bool cycle = parent == this;
    if (childCount() > 0)
        for (Transform* p = parent; p && !cycle; p = p->m_parent) cycle = p == this;
    if (cycle) {
        Log::Warning("Can't parent '" + name() + "' to '" + parent->name() +
                     "': it would be its own ancestor; its parent stays as it was.");
        return;
    }
    // World values are read before the links change, since all three are worked out through
    // m_parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    if (m_parent) m_parent->RemoveChild(this);
    m_parent = parent;
    detail::HierarchyChanged();
    if (parent) {
        parent->AddChild(this);
        if (gameObject() && parent->gameObject())
            detail::SceneObjects::SetScene(*gameObject(), parent->gameObject()->scene());
    }
    if (worldPositionStays) {
        Transform* p = m_parent;
        if (p) {
            m_localPosition = p->InverseTransformPoint(wp);
            m_localRotation = (p->rotation().Inverse() * wr).Normalized();
            Vector3 ps = p->lossyScale();
            // Undoes the parent's scale per axis: a world scale of 6 under a parent scale of 2
            // gives 3. A parent flattened to 0 on an axis has no inverse there, so the local scale
            // becomes 0.
            m_localScale = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0};
        } else {
            m_localPosition = wp;
            m_localRotation = wr;
            m_localScale = ws;
        }
    }
    Changed();
}

// Closing the holes first keeps nulls out of the span. The span points into m_childSlots, so
// adding, removing or reordering children makes it unusable.
std::span<Transform* const> Transform::children() const
{
    CloseUpChildren(false);
    return {m_childSlots.data() + m_childBegin, m_childSlots.size() - m_childBegin};
}

Transform* Transform::GetChild(int i) const
{
    if (i < 0 || i >= childCount()) throw std::out_of_range("Transform::GetChild: no child " + std::to_string(i));
    CloseUpChildren(false);
    return m_childSlots[m_childBegin + size_t(i)];
}

// Appends without filling holes, which would break the sibling order. Setting the child's m_parent
// is left to the caller.
void Transform::AddChild(Transform* c)
{
    // A list that keeps losing its front and gaining at its back moves down once it is half empty.
    if (m_childBegin > 0 && m_childBegin >= m_childSlots.size() / 2) CloseUpChildren(true);
    c->m_slot = m_childSlots.size();
    m_childSlots.push_back(c);
}

// Finds the child by its slot, without a search or moving its siblings. The first and last live
// slots are never null afterwards, so holes lie only between children.
void Transform::RemoveChild(Transform* c)
{
    size_t at = c->m_slot;
    // A transform that is not in this list may carry a slot number from elsewhere, so the slot
    // must really hold it.
    if (at < m_childBegin || at >= m_childSlots.size() || m_childSlots[at] != c) return;
    if (at == m_childBegin) {
        // The front gap grows instead of the list shifting; slots before m_childBegin keep old
        // pointers and must not be read. Removing A from [A, null, C] moves m_childBegin to 2 and
        // the hole count back to 0.
        ++m_childBegin;
        for (; m_childBegin < m_childSlots.size() && !m_childSlots[m_childBegin]; ++m_childBegin) --m_childHoles;
    } else if (at + 1 == m_childSlots.size()) {
        m_childSlots.pop_back();
        for (; m_childSlots.size() > m_childBegin && !m_childSlots.back(); m_childSlots.pop_back()) --m_childHoles;
    } else {
        m_childSlots[at] = nullptr;
        ++m_childHoles;
    }
    if (m_childBegin == m_childSlots.size()) {
        m_childSlots.clear();
        m_childBegin = 0;
    }
}

// Closes the holes (and with `toFront` the space before the first child), keeping the order.
void Transform::CloseUpChildren(bool toFront) const
{
    if (m_childHoles == 0 && (!toFront || m_childBegin == 0)) return;
    size_t to = toFront ? 0 : m_childBegin;
    // The write position never passes the read position, so this works in place: with m_childBegin
    // at 2, [x, x, A, null, B] becomes [A, B] with toFront and [x, x, A, B] without.
    for (size_t from = m_childBegin; from < m_childSlots.size(); ++from) {
        Transform* c = m_childSlots[from];
        if (!c) continue;
        c->m_slot = to;
        m_childSlots[to++] = c;
    }
    m_childSlots.resize(to);
    if (toFront) m_childBegin = 0;
    m_childHoles = 0;
}

int Transform::GetSiblingIndex() const
{
    if (!m_parent) return 0;
    m_parent->CloseUpChildren(false);
    return int(m_slot - m_parent->m_childBegin);
}

void Transform::SetSiblingIndex(int index)
{
    if (!m_parent) return;
    Transform& p = *m_parent;
    // Closing up to the front makes slot numbers equal to sibling indices, and must come before
    // m_slot is read.
    p.CloseUpChildren(true);
    auto& v = p.m_childSlots;
    size_t from = m_slot;
    v.erase(v.begin() + long(from));
    // The index counts without this transform and is clamped: moving A in [A, B, C] to 1 gives [B,
    // A, C], and any index of 2 or more puts it last. Only the slots between the old and new
    // places are renumbered.
    size_t to = size_t(std::clamp(index, 0, int(v.size())));
    v.insert(v.begin() + long(to), this);
    for (size_t i = std::min(from, to); i <= std::max(from, to); ++i) v[i]->m_slot = i;
}

void Transform::SetAsLastSibling()
{
    if (m_parent) SetSiblingIndex(m_parent->childCount());
}

// Looks at direct children only and returns the first match in sibling order, or null.
Transform* Transform::Find(const std::string& childName) const
{
    for (Transform* c : children())
        if (c->gameObject() && c->gameObject()->name() == childName) return c;
    return nullptr;
}

namespace {
// The transforms from the root down to `t`: world values are combined from the top, as the hierarchy nests them,
// without a call per level.
std::vector<const Transform*> RootFirst(const Transform* t)
{
    std::vector<const Transform*> chain;
    for (; t; t = t->parent()) chain.push_back(t);
    std::reverse(chain.begin(), chain.end());
    return chain;
}
}  // namespace

Matrix4x4 Transform::localToWorldMatrix() const
{
    if (!m_parent) return Matrix4x4::TRS(m_localPosition, m_localRotation, m_localScale);
    auto chain = RootFirst(this);
    Matrix4x4 m = Matrix4x4::TRS(chain[0]->m_localPosition, chain[0]->m_localRotation, chain[0]->m_localScale);
    for (size_t i = 1; i < chain.size(); ++i)
        m = m * Matrix4x4::TRS(chain[i]->m_localPosition, chain[i]->m_localRotation, chain[i]->m_localScale);
    return m;
}

Vector3 Transform::position() const
{
    return m_parent ? m_parent->TransformPoint(m_localPosition) : m_localPosition;
}

void Transform::SetPosition(Vector3 p)
{
    SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const
{
    if (!m_parent) return m_localRotation;
    auto chain = RootFirst(this);
    Quaternion q = chain[0]->m_localRotation;
    // Normalized at each level so that rounding does not build up in deep hierarchies.
    for (size_t i = 1; i < chain.size(); ++i) q = (q * chain[i]->m_localRotation).Normalized();
    return q;
}

void Transform::SetRotation(Quaternion q)
{
    // World rotation is parent * local, so the parent's inverse goes on the left.
    SetLocalRotation(m_parent ? m_parent->rotation().Inverse() * q : q);
}

// Multiplies the scales axis by axis and ignores rotations, so it is only approximate where a
// rotated child sits under a parent scaled unevenly.
Vector3 Transform::lossyScale() const
{
    if (!m_parent) return m_localScale;
    auto chain = RootFirst(this);
    Vector3 s = chain[0]->m_localScale;
    for (size_t i = 1; i < chain.size(); ++i) {
        Vector3 l = chain[i]->m_localScale;
        s = {s.x * l.x, s.y * l.y, s.z * l.z};
    }
    return s;
}

void Transform::Rotate(Vector3 eulerDegrees, bool worldSpace)
{
    Quaternion r = Quaternion::Euler(eulerDegrees);
    // Multiplying on the left turns about the world axes, on the right about the transform's own.
    if (worldSpace)
        SetRotation(r * rotation());
    else
        SetLocalRotation(m_localRotation * r);
}

void Transform::TakeOver(Transform& old)
{
    m_localPosition = old.m_localPosition;
    m_localRotation = old.m_localRotation;
    m_localScale = old.m_localScale;
    // Closed up to the front so that the moved list fits the zero offset and hole count set below,
    // and the children's slot numbers stay right.
    old.CloseUpChildren(true);
    m_childSlots = std::move(old.m_childSlots);
    m_childBegin = m_childHoles = 0;
    old.m_childSlots.clear();
    for (Transform* c : m_childSlots) c->m_parent = this;
    m_parent = old.m_parent;
    if (m_parent) {
        m_slot = old.m_slot;
        // Takes over the old slot directly, so the sibling order is unchanged; the old transform
        // then has no parent to leave when it is destroyed.
        m_parent->m_childSlots[m_slot] = this;
        old.m_parent = nullptr;
    }
    detail::HierarchyChanged();
    Changed();
}

void Transform::OnObjectDestroyed()
{
    GameObject* go = gameObject();
    Component::OnObjectDestroyed();
    // A scene object cannot live without its transform: destroying the transform first (a replaced transform comes
    // later in the store's order) takes the object and its children with it, while the hierarchy is still intact.
    if (go && !go->IsDestroyed() && go->transform() == this) korel::DestroyImmediate(static_cast<Object*>(go));
    if (m_parent) m_parent->RemoveChild(this);
    m_parent = nullptr;
    // Children that are still attached become roots, so none keeps a pointer to this transform.
    for (Transform* c : children()) c->m_parent = nullptr;
    m_childSlots.clear();
    m_childBegin = m_childHoles = 0;
    detail::HierarchyChanged();
}

}  // namespace korel
