#include <korel/core/GameObject.h>
#include <korel/core/Transform.h>
#include <korel/log/Log.h>

#include <algorithm>

#include "core/Internal.h"

namespace korel {

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    if (parent == m_parent) return;
    // Only a transform with children can be above the new parent (a cycle); scene files attach leaves.
    bool cycle = parent == this;
    if (!m_children.empty())
        for (Transform* p = parent; p && !cycle; p = p->m_parent) cycle = p == this;
    if (cycle) {
        Log::Warning("Can't parent '" + name() + "' to '" + parent->name() +
                     "': it would be its own ancestor; its parent stays as it was.");
        return;
    }
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    if (m_parent) m_parent->RemoveChild(this);
    m_parent = parent;
    detail::HierarchyChanged();
    if (parent) {
        parent->m_children.push_back(this);
        if (gameObject() && parent->gameObject())
            detail::SceneObjects::SetScene(*gameObject(), parent->gameObject()->scene());
    }
    if (worldPositionStays) {
        Transform* p = m_parent;
        if (p) {
            m_localPosition = p->InverseTransformPoint(wp);
            m_localRotation = (p->rotation().Inverse() * wr).Normalized();
            Vector3 ps = p->lossyScale();
            m_localScale = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0};
        } else {
            m_localPosition = wp;
            m_localRotation = wr;
            m_localScale = ws;
        }
    }
    Changed();
}

void Transform::RemoveChild(Transform* c)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), c), m_children.end());
}

int Transform::GetSiblingIndex() const
{
    if (!m_parent) return 0;
    auto& v = m_parent->m_children;
    return int(std::find(v.begin(), v.end(), this) - v.begin());
}

void Transform::SetSiblingIndex(int index)
{
    if (!m_parent) return;
    auto& v = m_parent->m_children;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    index = std::clamp(index, 0, int(v.size()));
    v.insert(v.begin() + index, this);
}

void Transform::SetAsLastSibling()
{
    if (m_parent) SetSiblingIndex(m_parent->childCount());
}

Transform* Transform::Find(const std::string& childName) const
{
    for (Transform* c : m_children)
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
    for (size_t i = 1; i < chain.size(); ++i) q = (q * chain[i]->m_localRotation).Normalized();
    return q;
}

void Transform::SetRotation(Quaternion q)
{
    SetLocalRotation(m_parent ? m_parent->rotation().Inverse() * q : q);
}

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
    m_children = std::move(old.m_children);
    old.m_children.clear();
    for (Transform* c : m_children) c->m_parent = this;
    m_parent = old.m_parent;
    if (m_parent) {
        auto& v = m_parent->m_children;
        std::replace(v.begin(), v.end(), &old, this);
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
    for (Transform* c : m_children) c->m_parent = nullptr;
    m_children.clear();
    detail::HierarchyChanged();
}

}  // namespace korel
