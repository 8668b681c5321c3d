/*
 * Manages game objects: their active state, their components, layer names, and the order of hooks
 * on activation and destruction. HierarchyChanged raises a shared version number, which makes the
 * cached activeInHierarchy answers stale. Activation, deactivation and destruction walk the
 * descendants with explicit stacks, holding Ref handles because hooks may destroy objects on the
 * way. Components enter through Attach, which runs their hooks at once only if the object is
 * active.
 */
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>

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
namespace {
uint64_t s_hierarchyVersion = 1;
}
uint64_t HierarchyVersion() { return s_hierarchyVersion; }
void HierarchyChanged() { ++s_hierarchyVersion; }
CoreHooks& Hooks()
{
    static CoreHooks hooks;
    return hooks;
}
}  // namespace detail

namespace {
GameObject* ParentObject(const GameObject* go)
{
    Transform* t = go->transform();
    return t && t->parent() ? t->parent()->gameObject() : nullptr;
}

// Children of an object, as handles taken now: hooks run during a walk may change the tree.
void PushChildren(const GameObject& go, std::vector<Ref<GameObject>>& stack)
{
    if (!go.transform()) return;
    const auto& kids = go.transform()->children();
    // Pushed in reverse, so that popping from the back yields the first child first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if ((*it)->gameObject()) stack.emplace_back((*it)->gameObject());
}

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
    // Unnamed layers hold an empty string, so an empty name would otherwise match one of them,
    // such as layer 3 at the start.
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
    // Unknown names add nothing; with the starting names, "Default" and "UI" give 1 << 0 | 1 << 5
    // = 33.
    for (const auto& n : names) {
        int l = NameToLayer(n);
        if (l >= 0) mask |= 1 << l;
    }
    return mask;
}

GameObject::GameObject(std::string name)
{
    SetName(std::move(name));
    if (auto activeScene = detail::Hooks().activeScene) m_scene = activeScene();
    detail::LiveGameObjects().push_back(this);
    // Attached before any other component, so the transform heads the component list.
    auto t = New<Transform>();
    m_transform = t.get();
    detail::SceneObjects::Attach(*this, m_transform, false);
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
    // Deep trees are asked about every object in a walk: go up only as far as the first known answer.
    const uint64_t version = detail::HierarchyVersion();
    if (m_activeVersion == version) return m_activeCached;
    // Collects the objects whose answer is out of date, then fills them in from the top down. With
    // an active root, a switched-off child and a switched-on leaf, the walk stores true, false,
    // false; a sibling of the leaf asked next stops at their parent.
    std::vector<const GameObject*> path;
    bool active = true;
    for (const GameObject* g = this; g; g = ParentObject(g)) {
        if (g->m_activeVersion == version) {
            active = g->m_activeCached;
            break;
        }
        path.push_back(g);
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        active = active && (*it)->m_activeSelf;
        (*it)->m_activeCached = active;
        (*it)->m_activeVersion = version;
    }
    return active;
}

void GameObject::SetActive(bool active)
{
    if (m_activeSelf == active) return;
    if (detail::DeferHooksDepth() > 0) {
        m_activeSelf = active;
        detail::HierarchyChanged();
        return;
    }
    // Taken before the flag changes. Under an inactive parent both answers are false, and no hooks
    // run.
    bool wasActive = activeInHierarchy();
    m_activeSelf = active;
    // Must come before the second query, which would otherwise return the cached old answer.
    detail::HierarchyChanged();
    bool nowActive = activeInHierarchy();
    if (wasActive == nowActive) return;
    if (nowActive)
        detail::SceneObjects::ActivateComponents(*this);
    else
        detail::SceneObjects::DeactivateComponents(*this);
}

void GameObject::Add(Component* c)
{
    if (auto* t = dynamic_cast<Transform*>(c))
        detail::SceneObjects::ReplaceTransform(*this, t);
    else
        detail::SceneObjects::Attach(*this, c, true);
}

void GameObject::RefuseDuplicate(const Component& existing) const
{
    Log::Warning("Can't add component '" + existing.TypeName() + "' to " + name() +
                 " because such a component is already added to the game object!");
}

namespace detail {

void SceneObjects::SetScene(GameObject& go, Scene* scene) { go.m_scene = scene; }

void SceneObjects::Attach(GameObject& go, Component* c, bool runHooks)
{
    c->m_gameObject = &go;
    if (c->name().empty() || c->name() != go.name()) c->SetName(go.name());
    go.m_components.push_back(c);
    RegisterComponent(c);
    if (!runHooks || DeferHooksDepth() > 0 || !go.activeInHierarchy()) return;
    c->AwakeAndEnable();
}

void SceneObjects::Detach(GameObject& go, Component* c)
{
    auto& comps = go.m_components;
    comps.erase(std::remove(comps.begin(), comps.end(), c), comps.end());
}

void SceneObjects::ReplaceTransform(GameObject& go, Transform* t)
{
    Transform* old = go.m_transform;
    t->TakeOver(*old);
    go.m_transform = t;
    HierarchyChanged();
    // The transform stays first among the components.
    Attach(go, t, false);
    auto& comps = go.m_components;
    // Attach has appended t; it is moved to the old transform's slot, so [old, A, B, t] becomes
    // [t, A, B].
    comps.pop_back();
    auto it = std::find(comps.begin(), comps.end(), old);
    if (it != comps.end())
        *it = t;
    else
        comps.insert(comps.begin(), t);
    // With no owner set, Component::OnObjectDestroyed skips Detach for the old transform.
    old->m_gameObject = nullptr;
    korel::DestroyImmediate(static_cast<Object*>(old));
}

// The walks below go through the tree with a stack of their own, object before children, children in order, so that
// a deep hierarchy cannot exhaust the thread's stack.
void SceneObjects::ActivateComponents(GameObject& root)
{
    std::vector<Ref<GameObject>> stack{RefTo(&root)};
    while (!stack.empty()) {
        Ref<GameObject> next = std::move(stack.back());
        stack.pop_back();
        GameObject* go = next.get();
        // Asked afresh for each object, because a hook run earlier in the walk may have switched
        // it or an ancestor off. A child with its own flag off is left out along with everything
        // below it.
        if (!go || (go != &root && !go->activeSelf()) || !go->activeInHierarchy()) continue;
        // A copy made of handles: hooks may add or remove components, and a destroyed one then
        // reads as null.
        std::vector<Ref<Component>> comps(go->m_components.begin(), go->m_components.end());
        for (auto& r : comps) {
            Component* c = r.get();
            if (c) c->AwakeAndEnable();
        }
        PushChildren(*go, stack);
    }
}

void SceneObjects::DeactivateComponents(GameObject& root)
{
    std::vector<Ref<GameObject>> stack{RefTo(&root)};
    while (!stack.empty()) {
        Ref<GameObject> next = std::move(stack.back());
        stack.pop_back();
        GameObject* go = next.get();
        // Only the object's own flag is tested, since the root is already inactive. A child with
        // its flag off was inactive before, so its subtree needs nothing.
        if (!go || (go != &root && !go->activeSelf())) continue;
        std::vector<Ref<Component>> comps(go->m_components.begin(), go->m_components.end());
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c) continue;
            if (c->m_onEnableCalled) {
                c->m_onEnableCalled = false;
                c->OnDisable();
            }
            // Routines stop for disabled components too, although those get no OnDisable.
            c->StopAllRoutines();
        }
        PushChildren(*go, stack);
    }
}

}  // namespace detail

void GameObject::OnObjectDestroyed()
{
    // Children go first, each after its own children, then the components (the transform last, so hooks can still
    // read the hierarchy). The descendants are walked with a stack of their own: each is destroyed once its
    // children are gone, so no destruction nests inside another however deep the tree.
    struct Level {
        Ref<GameObject> owner;
        std::vector<Ref<GameObject>> kids;
        size_t next = 0;
    };
    auto childrenOf = [](GameObject& go) {
        std::vector<Ref<GameObject>> kids;
        if (go.m_transform)
            for (Transform* t : go.m_transform->children())
                if (t->gameObject()) kids.emplace_back(t->gameObject());
        return kids;
    };
    std::vector<Level> stack;
    // For A with children B and C, and D under B, the order is D, B, C, then A's own components
    // below.
    stack.push_back({RefTo(this), childrenOf(*this)});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next < level.kids.size()) {
            // The handle is copied out and the index advanced before push_back, which may move the
            // levels and leave the level reference dangling.
            Ref<GameObject> kid = level.kids[level.next++];
            if (kid.alive()) stack.push_back({kid, childrenOf(*kid)});
            continue;
        }
        Ref<GameObject> done = std::move(level.owner);
        stack.pop_back();
        // An empty stack means that this object itself was popped; it is already being destroyed
        // and must not be destroyed again here.
        if (!stack.empty() && done.alive()) korel::DestroyImmediate(static_cast<Object*>(done.get()));
    }
    // Copied because destroying a component takes it out of m_components through Detach. The last
    // one added goes first.
    std::vector<Component*> comps = m_components;
    for (auto it = comps.rbegin(); it != comps.rend(); ++it)
        if (*it != m_transform) korel::DestroyImmediate(static_cast<Object*>(*it));
    if (m_transform) {
        Transform* t = m_transform;
        korel::DestroyImmediate(static_cast<Object*>(t));
        // Cleared only now, so that the hooks run above could still reach the transform.
        m_transform = nullptr;
        detail::HierarchyChanged();
    }
    m_components.clear();
}

}  // namespace korel
