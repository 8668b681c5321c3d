#include <korel/core/Object.h>

#include <cxxabi.h>

#include <vector>

namespace korel {

// Owns the adopted objects through a list threaded through them: adopting and deleting one allocates nothing and
// looks nothing up.
struct ObjectStoreList {
    Object* head = nullptr;
    Object* tail = nullptr;
    size_t count = 0;
    // Each with its lifetime, so that an entry whose object went meanwhile is recognised without touching it.
    std::vector<std::pair<Object*, std::shared_ptr<Lifetime>>> pending;

    void Link(Object* obj)
    {
        obj->m_storePrev = tail;
        obj->m_storeNext = nullptr;
        (tail ? tail->m_storeNext : head) = obj;
        tail = obj;
        obj->m_inStore = true;
        ++count;
    }
    // Deletes an object the store owns; others are left alone.
    void DeleteNow(Object* obj)
    {
        if (!obj->m_inStore) return;
        (obj->m_storePrev ? obj->m_storePrev->m_storeNext : head) = obj->m_storeNext;
        (obj->m_storeNext ? obj->m_storeNext->m_storePrev : tail) = obj->m_storePrev;
        obj->m_storePrev = obj->m_storeNext = nullptr;
        obj->m_inStore = false;
        --count;
        delete obj;
    }
    static bool Owned(const Object* obj) { return obj->m_inStore; }
};

namespace {
int g_nextId = 1;
ObjectStoreList& S()
{
    static auto* s = new ObjectStoreList();  // never destroyed: objects may still be released during static teardown
    return *s;
}
}  // namespace

Object::Object() : m_instanceId(g_nextId++), m_life(std::make_shared<Lifetime>()) {}
Object::~Object() { m_life->destroyed = true; }

std::string Object::TypeName() const
{
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string n = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    auto pos = n.rfind("::");
    return pos == std::string::npos ? n : n.substr(pos + 2);
}

std::string Object::ToString() const { return m_name + " (" + TypeName() + ")"; }

void ObjectStore::Adopt(std::unique_ptr<Object> obj)
{
    if (obj) S().Link(obj.release());
}

void ObjectStore::Destroy(Object* obj)
{
    if (!obj || obj->m_life->destroyed || obj->m_life->pending) return;
    obj->m_life->pending = true;
    S().pending.emplace_back(obj, obj->m_life);
}

void ObjectStore::DestroyImmediate(Object* obj)
{
    if (!obj || obj->m_life->destroyed) return;
    obj->m_life->destroyed = true;
    obj->OnObjectDestroyed();
    S().DeleteNow(obj);
}

void ObjectStore::FlushDestroyed()
{
    // Destruction hooks may queue more destructions; run until none are left.
    while (!S().pending.empty()) {
        std::vector<std::pair<Object*, std::shared_ptr<Lifetime>>> batch;
        batch.swap(S().pending);
        for (auto& [o, life] : batch)
            if (!life->destroyed && ObjectStoreList::Owned(o)) DestroyImmediate(o);
    }
}

size_t ObjectStore::Count() { return S().count; }

void ObjectStore::Clear()
{
    FlushDestroyed();
    while (Object* last = S().tail) {
        // One already marked destroyed but still held is only deleted, so the loop always shrinks the store.
        if (last->m_life->destroyed)
            S().DeleteNow(last);
        else
            DestroyImmediate(last);
    }
    S().pending.clear();
}

}  // namespace korel
