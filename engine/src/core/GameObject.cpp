#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/scene/Scene.h>

#include <algorithm>
#include <array>

#include "core/Internal.h"

namespace korel {

namespace detail {
OrderedSet<GameObject*>& LiveGameObjects()
{
    static auto* v = new OrderedSet<GameObject*>();
    return *v;
}
}  // namespace detail

namespace {
std::array<std::string, 32>& LayerNames()
{
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n{};
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}
}  // namespace

std::string LayerMask::LayerToName(int layer)
{
    if (layer < 0 || layer >= 32) return {};
    return LayerNames()[size_t(layer)];
}

int LayerMask::NameToLayer(const std::string& name)
{
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (LayerNames()[size_t(i)] == name) return i;
    return -1;
}

void LayerMask::SetLayerName(int layer, std::string name)
{
    if (layer >= 0 && layer < 32) LayerNames()[size_t(layer)] = std::move(name);
}

int LayerMask::GetMask(std::initializer_list<std::string> names)
{
    int mask = 0;
    for (const auto& n : names) {
        int l = NameToLayer(n);
        if (l >= 0) mask |= 1 << l;
    }
    return mask;
}

GameObject::GameObject(std::string name)
{
    SetName(std::move(name));
    m_scene = &SceneManager::GetActiveScene();
    detail::LiveGameObjects().push_back(this);
    auto t = New<Transform>();
    m_transform = t.get();
    Attach(m_transform, false);
}

GameObject::~GameObject()
{
    detail::LiveGameObjects().erase(this);
}

GameObject* GameObject::Create(std::string name) { return New<GameObject>(std::move(name)).get(); }

GameObject* GameObject::Find(const std::string& name)
{
    for (GameObject* go : detail::LiveGameObjects())
        if (!go->IsDestroyed() && go->name() == name && go->activeInHierarchy()) return go;
    return nullptr;
}

bool GameObject::activeInHierarchy() const
{
    for (const GameObject* g = this; g; g = g->m_transform && g->m_transform->parent() ? g->m_transform->parent()->gameObject() : nullptr)
        if (!g->m_activeSelf) return false;
    return true;
}

void GameObject::SetActive(bool active)
{
    if (m_activeSelf == active) return;
    bool wasActive = activeInHierarchy();
    m_activeSelf = active;
    bool nowActive = activeInHierarchy();
    if (wasActive == nowActive || detail::DeferHooksDepth() > 0) return;
    if (nowActive)
        ActivateComponents();
    else
        DeactivateComponents();
}

void GameObject::Attach(Component* c, bool runHooks)
{
    c->m_gameObject = this;
    if (c->name().empty() || c->name() != name()) c->SetName(name());
    m_components.push_back(c);
    detail::RegisterComponent(c);
    if (!runHooks || detail::DeferHooksDepth() > 0 || !activeInHierarchy()) return;
    c->AwakeAndEnable();
}

void GameObject::Detach(Component* c)
{
    m_components.erase(std::remove(m_components.begin(), m_components.end(), c), m_components.end());
}

void GameObject::RefuseDuplicate(const Component& existing) const
{
    Log::Warning("Can't add component '" + existing.TypeName() + "' to " + name() +
                 " because such a component is already added to the game object!");
}

void GameObject::ReplaceTransform(Transform* t)
{
    Transform* old = m_transform;
    t->TakeOver(*old);
    m_transform = t;
    // The transform stays first among the components.
    Attach(t, false);
    m_components.pop_back();
    auto it = std::find(m_components.begin(), m_components.end(), old);
    if (it != m_components.end())
        *it = t;
    else
        m_components.insert(m_components.begin(), t);
    old->m_gameObject = nullptr;
    DestroyImmediate(old);
}

void GameObject::ActivateComponents()
{
    if (!activeInHierarchy()) return;
    std::vector<Ref<Component>> comps(m_components.begin(), m_components.end());
    for (auto& r : comps) {
        Component* c = r.get();
        if (c) c->AwakeAndEnable();
    }
    std::vector<Ref<GameObject>> kids;
    if (m_transform)
        for (Transform* t : m_transform->children()) kids.emplace_back(t->gameObject());
    for (auto& k : kids)
        if (k.alive() && k->activeSelf()) k->ActivateComponents();
}

void GameObject::DeactivateComponents()
{
    std::vector<Ref<Component>> comps(m_components.begin(), m_components.end());
    for (auto& r : comps) {
        Component* c = r.get();
        if (!c) continue;
        if (c->m_onEnableCalled) {
            c->m_onEnableCalled = false;
            c->OnDisable();
        }
        c->StopAllRoutines();
    }
    std::vector<Ref<GameObject>> kids;
    if (m_transform)
        for (Transform* t : m_transform->children()) kids.emplace_back(t->gameObject());
    for (auto& k : kids)
        if (k.alive() && k->activeSelf()) k->DeactivateComponents();
}

void GameObject::OnObjectDestroyed()
{
    // Children go first, then the components (the transform last, so hooks can still read the hierarchy).
    if (m_transform) {
        std::vector<Transform*> kids = m_transform->children();
        for (Transform* t : kids)
            if (t->gameObject()) korel::DestroyImmediate(static_cast<Object*>(t->gameObject()));
    }
    std::vector<Component*> comps = m_components;
    for (auto it = comps.rbegin(); it != comps.rend(); ++it)
        if (*it != m_transform) korel::DestroyImmediate(static_cast<Object*>(*it));
    if (m_transform) {
        Transform* t = m_transform;
        korel::DestroyImmediate(static_cast<Object*>(t));
        m_transform = nullptr;
    }
    m_components.clear();
}

}  // namespace korel
