#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace korel {

enum class HideFlags : uint32_t {
    None = 0,
    HideInHierarchy = 1,
    HideInInspector = 2,
    DontSaveInEditor = 4,
    NotEditable = 8,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
    DontSave = 52,
    HideAndDontSave = 61,
};
constexpr HideFlags operator|(HideFlags a, HideFlags b) { return HideFlags(uint32_t(a) | uint32_t(b)); }
constexpr HideFlags operator&(HideFlags a, HideFlags b) { return HideFlags(uint32_t(a) & uint32_t(b)); }
constexpr bool HasFlag(HideFlags v, HideFlags f) { return (uint32_t(v) & uint32_t(f)) == uint32_t(f); }

// Shared between an object and every handle to it; outlives the object so handles can tell it is gone.
struct Lifetime {
    bool destroyed = false;   // destruction done (or under way): handles answer "not alive"
    bool pending = false;     // deferred destruction requested for the end of the frame
};

class MissingReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base of everything the engine owns: scene objects, components, assets.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    int GetInstanceID() const { return m_instanceId; }
    HideFlags hideFlags = HideFlags::None;

    bool IsDestroyed() const { return m_life->destroyed; }
    const std::shared_ptr<Lifetime>& lifetime() const { return m_life; }

    // "name (TypeName)", the text form used in log lines.
    virtual std::string ToString() const;
    virtual std::string TypeName() const;

protected:
    // Runs once when the object is destroyed, before it is deleted.
    virtual void OnObjectDestroyed() {}

private:
    friend class ObjectStore;
    friend struct ObjectStoreList;
    std::string m_name;
    int m_instanceId;
    std::shared_ptr<Lifetime> m_life;
    // The store's list of what it owns, in adoption order, threaded through the objects themselves.
    Object* m_storePrev = nullptr;
    Object* m_storeNext = nullptr;
    bool m_inStore = false;
};

// A handle to an engine-owned object. `alive()` is the engine's test: set and not destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T* p) : m_ptr(p), m_life(p ? p->lifetime() : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : m_ptr(o.m_ptr), m_life(o.m_life) {}

    bool alive() const { return m_ptr && m_life && !m_life->destroyed; }
    explicit operator bool() const { return alive(); }
    bool isSet() const { return m_ptr != nullptr; }
    void reset() { m_ptr = nullptr; m_life.reset(); }

    T* get() const { return alive() ? m_ptr : nullptr; }
    T* operator->() const { return &operator*(); }
    T& operator*() const
    {
        if (!alive())
            throw MissingReferenceError(m_ptr ? "the object has been destroyed but is still used"
                                              : "the object reference is not set");
        return *m_ptr;
    }
    // Handles compare by object identity.
    template <class U>
    bool operator==(const Ref<U>& o) const { return static_cast<const void*>(m_ptr) == static_cast<const void*>(o.m_ptr); }
    bool operator==(std::nullptr_t) const { return !alive(); }

    template <class U>
    Ref<U> As() const
    {
        if (!alive()) return {};
        Ref<U> r;
        if (auto* u = dynamic_cast<U*>(m_ptr)) { r.m_ptr = u; r.m_life = m_life; }
        return r;
    }

private:
    template <class U> friend class Ref;
    T* m_ptr = nullptr;
    std::shared_ptr<Lifetime> m_life;
};

template <class T>
Ref<T> RefTo(T* p) { return Ref<T>(p); }

// The text form of a handle: the object's text, or empty when not alive.
template <class T>
std::string ToString(const Ref<T>& r) { return r.alive() ? r->ToString() : std::string(); }

// Owns every engine object that is not a scene object's part. Scene objects and components are owned here too.
class ObjectStore {
public:
    template <class T, class... A>
    static Ref<T> New(A&&... args)
    {
        auto obj = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = obj.get();
        Adopt(std::unique_ptr<Object>(std::move(obj)));
        return Ref<T>(raw);
    }
    static void Adopt(std::unique_ptr<Object> obj);
    // Deferred: the object is destroyed at the end of the current frame.
    static void Destroy(Object* obj);
    static void DestroyImmediate(Object* obj);
    // Runs the deferred destructions; the frame loop calls it at the end of each frame.
    static void FlushDestroyed();
    static size_t Count();
    // Destroys everything (end of the process, tests).
    static void Clear();
};

template <class T, class... A>
Ref<T> New(A&&... args) { return ObjectStore::New<T>(std::forward<A>(args)...); }

template <class T>
void Destroy(const Ref<T>& r) { if (r.alive()) ObjectStore::Destroy(r.get()); }
inline void Destroy(Object* o) { if (o && !o->IsDestroyed()) ObjectStore::Destroy(o); }
template <class T>
void DestroyImmediate(const Ref<T>& r) { if (r.alive()) ObjectStore::DestroyImmediate(r.get()); }
inline void DestroyImmediate(Object* o) { if (o && !o->IsDestroyed()) ObjectStore::DestroyImmediate(o); }

}  // namespace korel
