#pragma once
// Engine-internal registries of live components and scene objects, in creation order, for the frame loop.
#include <korel/core/Component.h>

#include "core/OrderedSet.h"

namespace korel {
class GameObject;
}

namespace korel::detail {
OrderedSet<Component*>& LiveComponents();
void RegisterComponent(Component* c);
void UnregisterComponent(Component* c);
OrderedSet<GameObject*>& LiveGameObjects();
// Creation hooks are held back while a scene's objects are being made.
int& DeferHooksDepth();
struct DeferHooks {
    DeferHooks() { ++DeferHooksDepth(); }
    ~DeferHooks() { --DeferHooksDepth(); }
    DeferHooks(const DeferHooks&) = delete;
    DeferHooks& operator=(const DeferHooks&) = delete;
};
// Counts changes of the object tree (parents, active flags), so that answers worked out from it can be kept.
uint64_t HierarchyVersion();
void HierarchyChanged();
// Runs Start on components that are active and enabled and have not started yet.
void RunPendingStarts();
}  // namespace korel::detail
