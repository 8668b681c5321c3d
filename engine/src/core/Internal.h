#pragma once
// Engine-internal state of scene objects and components, for the engine's own sources: the registries of live
// components and scene objects, in creation order, for the frame loop, and what the scene loader and the frame
// loop do to objects past their public interface.
#include <korel/core/Component.h>
#include <korel/core/RuntimeInitialize.h>

#include "core/OrderedSet.h"

namespace korel {
class GameObject;
class Scene;
class Transform;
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

// The friend of Component, GameObject and Transform.
struct SceneObjects {
    static void SetScene(GameObject& go, Scene* scene);
    // Adds a component made elsewhere; `runHooks` false defers its creation hooks to the caller.
    static void Attach(GameObject& go, Component* c, bool runHooks);
    static void Detach(GameObject& go, Component* c);
    // A derived transform takes the plain one's place: its hierarchy, values and first place among the components.
    static void ReplaceTransform(GameObject& go, Transform* t);
    // Runs creation and enable hooks on components that have not had them, if active in the hierarchy.
    static void ActivateComponents(GameObject& go);
    static void DeactivateComponents(GameObject& go);
    // Runs Start on components that are active and enabled and have not started yet.
    static void RunPendingStarts();
};

// What core asks of the services above it. Core includes none of them: each sets its answer when the library
// loads. Until then a new object belongs to no scene and nothing is in editor mode.
struct CoreHooks {
    Scene* (*activeScene)() = nullptr;  // the scene new objects go to (the scene service)
    bool (*isEditor)() = nullptr;       // editor mode, for Component::NotifyEdited (the platform service)
};
CoreHooks& Hooks();

// Runs the start-up operations of the stages not yet run, up to and including `upTo` (the frame loop does this).
void RunRuntimeInitializeUpTo(RuntimeInitializeLoadType upTo);
// A fresh start runs the stages again; the operations stay registered, as they are registered at load time.
void RestartRuntimeInitialize();
}  // namespace korel::detail
