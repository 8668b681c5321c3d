#pragma once
#include <korel/core/Component.h>
#include <korel/core/Transform.h>

#include <memory>
#include <string>
#include <vector>

namespace korel {

class Scene;

// 32 layers; a few carry built-in names.
struct LayerMask {
    static std::string LayerToName(int layer);
    static int NameToLayer(const std::string& name);  // -1 when no layer has the name
    static void SetLayerName(int layer, std::string name);
    static int GetMask(std::initializer_list<std::string> names);
};

// A component type that declares `static constexpr bool kDisallowMultipleComponent = true;` allows one instance
// per scene object: adding a second one gives nothing and a warning.
template <class T>
concept SingleInstanceComponent = requires { requires T::kDisallowMultipleComponent; };

class GameObject : public Object {
public:
    explicit GameObject(std::string name = "New Game Object");
    ~GameObject() override;

    // Creates a scene object in the active scene (its hooks run as it gains components).
    static GameObject* Create(std::string name = "New Game Object");
    static GameObject* Find(const std::string& name);  // active objects only, first by creation order

    std::string TypeName() const override { return "GameObject"; }

    Transform* transform() const { return m_transform; }
    std::string tag = "Untagged";
    int layer = 0;
    bool CompareTag(const std::string& t) const { return tag == t; }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    // None for an object whose hide flags say it is not saved (in the editor or in builds): such an object
    // belongs to no scene, so a single-mode scene load leaves it, and its children, alone.
    Scene* scene() const
    {
        bool notSaved = (uint32_t(hideFlags) & uint32_t(HideFlags::DontSaveInEditor | HideFlags::DontSaveInBuild)) != 0;
        return notSaved ? nullptr : m_scene;
    }

    template <class T>
    T* AddComponent()
    {
        if constexpr (std::is_base_of_v<Transform, T>) {
            if (auto* existing = dynamic_cast<T*>(m_transform)) return existing;
        } else if constexpr (SingleInstanceComponent<T>) {
            if (T* existing = GetComponent<T>()) {
                RefuseDuplicate(*existing);
                return nullptr;
            }
        }
        auto c = New<T>();
        Add(c.get());
        return c.get();
    }
    template <class T>
    T* GetComponent() const
    {
        for (Component* c : m_components)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const
    {
        std::vector<T*> out;
        for (Component* c : m_components)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const
    {
        if (includeInactive || activeInHierarchy())
            if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : m_transform->children())
            if (auto* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    const std::vector<Component*>& components() const { return m_components; }

protected:
    void OnObjectDestroyed() override;

private:
    friend struct detail::SceneObjects;
    // Out of line, for AddComponent: a transform replaces the plain one, any other component is attached and its
    // hooks run.
    void Add(Component* c);
    void RefuseDuplicate(const Component& existing) const;

    Transform* m_transform = nullptr;
    std::vector<Component*> m_components;
    bool m_activeSelf = true;
    Scene* m_scene = nullptr;
    // The last answer of activeInHierarchy, good while the hierarchy has not changed since.
    mutable uint64_t m_activeVersion = 0;
    mutable bool m_activeCached = false;
};

template <class T>
T* Component::GetComponent() const { return m_gameObject ? m_gameObject->GetComponent<T>() : nullptr; }

}  // namespace korel
