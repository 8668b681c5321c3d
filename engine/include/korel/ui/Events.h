#pragma once
#include <korel/core/Component.h>
#include <korel/core/Math.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace korel {

class GameObject;

// An event with listeners. A listener added as (object, member function) can be removed the same way; a plain
// callable is removed by the id that AddListener returned. Listeners added or removed while the event runs take
// effect from its next invocation.
template <class... A>
class UIEvent {
public:
    int AddListener(std::function<void(A...)> fn)
    {
        int id = m_nextId++;
        m_listeners.push_back({id, nullptr, {}, std::move(fn)});
        return id;
    }
    template <class T>
    int AddListener(T* target, void (T::*method)(A...))
    {
        int id = m_nextId++;
        m_listeners.push_back({id, target, KeyOf(method), [target, method](A... a) { (target->*method)(a...); }});
        return id;
    }
    template <class T>
    void RemoveListener(T* target, void (T::*method)(A...))
    {
        auto key = KeyOf(method);
        for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
            if (it->target == target && it->method == key) {
                m_listeners.erase(it);
                return;
            }
    }
    void RemoveListener(int id)
    {
        for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
            if (it->id == id) {
                m_listeners.erase(it);
                return;
            }
    }
    void RemoveAllListeners() { m_listeners.clear(); }
    size_t listenerCount() const { return m_listeners.size(); }
    void Invoke(A... a) const
    {
        auto snapshot = m_listeners;
        for (auto& l : snapshot) l.fn(a...);
    }

private:
    using MethodKey = std::array<unsigned char, 2 * sizeof(void*)>;
    template <class M>
    static MethodKey KeyOf(M method)
    {
        static_assert(sizeof(M) <= sizeof(MethodKey));
        MethodKey k{};
        std::memcpy(k.data(), &method, sizeof(M));
        return k;
    }
    struct Listener {
        int id;
        const void* target;
        MethodKey method;
        std::function<void(A...)> fn;
    };
    std::vector<Listener> m_listeners;
    int m_nextId = 1;
};

struct BaseEventData {
    virtual ~BaseEventData() = default;
    bool used = false;
    void Use() { used = true; }
};

struct PointerEventData : BaseEventData {
    int pointerId = -1;  // mouse button 0 / first touch
    Vector2 position;
    Vector2 pressPosition;
    GameObject* pointerEnter = nullptr;    // the topmost hit under the pointer
    GameObject* pointerPress = nullptr;    // the object that took the press
    GameObject* rawPointerPress = nullptr; // the hit object at the press
    bool eligibleForClick = false;
    float clickTime = 0;
};

struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};

// Delivers an event to every active, enabled component of an object that handles it.
struct ExecuteEvents {
    template <class H>
    static bool Execute(GameObject* target, PointerEventData& e, void (H::*fn)(PointerEventData&));
    // The object at or above `start` that has a handler of type H, or null.
    template <class H>
    static GameObject* GetEventHandler(GameObject* start);
};

// The engine's event system: routes pointer input to the user interface through its input module.
class EventSystem : public Component {
public:
    std::string TypeName() const override { return "EventSystem"; }
    // The current event system: the first one enabled, null when none is.
    static EventSystem* current();
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
};

// Turns the pointer's state (Input) into pointer-down, pointer-up and click events on the topmost raycast hit.
class StandaloneInputModule : public Component {
public:
    std::string TypeName() const override { return "StandaloneInputModule"; }
    void Process();
    const PointerEventData& pointer() const { return m_pointer; }

private:
    PointerEventData m_pointer;
    Ref<GameObject> m_press, m_raw;
    bool m_pressed = false;
};

enum class EventTriggerType { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick };

// Calls its entries' callbacks, in list order, for the pointer events of its object.
class EventTrigger : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    std::string TypeName() const override { return "EventTrigger"; }
    using TriggerEvent = UIEvent<BaseEventData&>;
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        TriggerEvent callback;
    };
    std::vector<Entry> triggers;

    void OnPointerDown(PointerEventData& e) override { Run(EventTriggerType::PointerDown, e); }
    void OnPointerUp(PointerEventData& e) override { Run(EventTriggerType::PointerUp, e); }
    void OnPointerClick(PointerEventData& e) override { Run(EventTriggerType::PointerClick, e); }

private:
    void Run(EventTriggerType type, BaseEventData& e);
};

}  // namespace korel

#include <korel/core/GameObject.h>

namespace korel {

template <class H>
bool ExecuteEvents::Execute(GameObject* target, PointerEventData& e, void (H::*fn)(PointerEventData&))
{
    if (!target || target->IsDestroyed()) return false;
    std::vector<Ref<Component>> comps(target->components().begin(), target->components().end());
    bool any = false;
    for (auto& r : comps) {
        Component* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<H*>(c)) {
            (h->*fn)(e);
            any = true;
        }
    }
    return any;
}

template <class H>
GameObject* ExecuteEvents::GetEventHandler(GameObject* start)
{
    for (Transform* t = start ? start->transform() : nullptr; t; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (!go) continue;
        for (Component* c : go->components())
            if (!c->IsDestroyed() && c->isActiveAndEnabled() && dynamic_cast<H*>(c)) return go;
    }
    return nullptr;
}

}  // namespace korel
