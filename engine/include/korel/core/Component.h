#pragma once
#include <korel/core/Object.h>
#include <korel/routine/Routine.h>

namespace korel {

class GameObject;
class Transform;
class RenderTexture;
class Camera;
namespace detail {
struct SceneObjects;  // the engine's own reach into scene objects and components (engine/src/core/Internal.h)
}

// A part of a scene object with the engine's hooks. Every hook is optional.
class Component : public Object {
public:
    Component();
    ~Component() override;

    GameObject* gameObject() const { return m_gameObject; }
    Transform* transform() const;
    const std::string& tag() const;

    // Behaviours can be switched off; a disabled component gets no per-frame hooks.
    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;
    // Start has run (per-frame hooks go only to started components).
    bool started() const { return m_started; }

    std::string ToString() const override;

    // Resumable routines owned by this component: started now (the first step runs at once), advanced once per
    // frame after the per-frame hooks, stopped when the component is destroyed or its object deactivated.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Components marked to run in the editor get OnValidate after edits in editor mode.
    virtual bool RunsInEditor() const { return false; }
    // Tells the component that its stored fields were edited (editor mode only; calls OnValidate).
    void NotifyEdited();

    template <class T> T* GetComponent() const;

    // Engine hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnValidate() {}
    // Rendering hooks: on components of a camera's object, before and after that camera renders, and its image
    // hook; on components of each visible object, just before a camera draws it.
    virtual void OnPreCull() {}
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}
    virtual bool HasRenderImageHook() const { return false; }
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) { (void)source; (void)destination; }
    virtual void OnWillRenderObject() {}

protected:
    void OnObjectDestroyed() override;

private:
    // Creation hook once, then the enable hook if the component is enabled and its object active.
    void AwakeAndEnable();

private:
    friend class GameObject;
    friend struct detail::SceneObjects;
    GameObject* m_gameObject = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_onEnableCalled = false;  // OnEnable ran and OnDisable has not since
};

}  // namespace korel
