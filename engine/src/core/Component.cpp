/*
 * Drives a component's life: Awake once, OnEnable and OnDisable in pairs, Start later from
 * RunPendingStarts, and OnDestroy at the end. The flags m_awoken, m_onEnableCalled and m_started
 * record which hooks have run. Each is changed before its hook is called, so that a hook leading
 * back here does not run twice.
 */
#include <korel/core/Component.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>

#include <algorithm>

#include "core/Internal.h"
#include "routine/Internal.h"

namespace korel {

namespace detail {
OrderedSet<Component*>& LiveComponents()
{
    static auto* v = new OrderedSet<Component*>();
    return *v;
}
void RegisterComponent(Component* c) { LiveComponents().push_back(c); }
void UnregisterComponent(Component* c) { LiveComponents().erase(c); }
// While this count is above zero, SetEnabled, GameObject::SetActive and SceneObjects::Attach
// record the new state but run no hooks.
int& DeferHooksDepth()
{
    static int depth = 0;
    return depth;
}
void SceneObjects::RunPendingStarts()
{
    // Handles are copied first because a Start may add or destroy components. Those added during
    // the pass wait for the next one, and a disabled one stays unstarted until a later pass finds
    // it active.
    std::vector<Ref<Component>> snapshot;
    for (Component* c : LiveComponents())
        if (!c->m_started) snapshot.emplace_back(c);
    for (auto& r : snapshot) {
        Component* c = r.get();
        if (!c || c->m_started || !c->m_awoken || !c->isActiveAndEnabled()) continue;
        c->m_started = true;
        c->Start();
    }
}
}  // namespace detail

Component::Component() = default;
Component::~Component() = default;

Transform* Component::transform() const { return m_gameObject ? m_gameObject->transform() : nullptr; }

const std::string& Component::tag() const
{
    static const std::string none;
    return m_gameObject ? m_gameObject->tag : none;
}

bool Component::isActiveAndEnabled() const
{
    return m_enabled && m_gameObject && !m_gameObject->IsDestroyed() && m_gameObject->activeInHierarchy();
}

void Component::SetEnabled(bool enabled)
{
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    // The new setting is kept even when no hook runs; AwakeAndEnable reads it when the object
    // becomes active.
    if (!m_gameObject || !m_gameObject->activeInHierarchy() || detail::DeferHooksDepth() > 0) return;
    if (enabled) {
        AwakeAndEnable();
    } else if (m_onEnableCalled) {
        m_onEnableCalled = false;
        OnDisable();
    }
}

void Component::AwakeAndEnable()
{
    if (!m_awoken) {
        m_awoken = true;
        Awake();
    }
    // Awake may have disabled or destroyed the component or switched off its object, so everything
    // is tested again.
    if (m_enabled && !IsDestroyed() && !m_onEnableCalled && m_gameObject && m_gameObject->activeInHierarchy()) {
        m_onEnableCalled = true;
        OnEnable();
    }
}

std::string Component::ToString() const
{
    return (m_gameObject ? m_gameObject->name() : name()) + " (" + TypeName() + ")";
}

RoutineHandle Component::StartRoutine(Routine routine)
{
    if (!m_gameObject || !m_gameObject->activeInHierarchy() || IsDestroyed()) {
        Log::Error("Coroutine couldn't be started because the the game object '" +
                   (m_gameObject ? m_gameObject->name() : name()) + "' is inactive!");
        return {};
    }
    return Scheduler::Start(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle)
{
    // A handle that belongs to another component is ignored.
    if (detail::RoutineOwner(handle) == this) detail::StopRoutine(detail::RoutineAccess::Task(handle));
}

void Component::StopAllRoutines() { detail::StopRoutinesOf(this); }

void Component::NotifyEdited()
{
    auto isEditor = detail::Hooks().isEditor;
    if (isEditor && isEditor() && RunsInEditor()) OnValidate();
}

void Component::OnObjectDestroyed()
{
    if (m_onEnableCalled) {
        m_onEnableCalled = false;
        OnDisable();
    }
    // A component that never woke gets no OnDestroy.
    if (m_awoken) OnDestroy();
    StopAllRoutines();
    if (m_gameObject) detail::SceneObjects::Detach(*m_gameObject, this);
    detail::UnregisterComponent(this);
}

}  // namespace korel
