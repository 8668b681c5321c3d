#include <korel/core/Object.h>

#include <cxxabi.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace korel {

namespace {
int g_nextId = 1;
struct Store {
    std::unordered_map<Object*, std::unique_ptr<Object>> owned;
    std::vector<Object*> order;  // adoption order, for deterministic clearing
    std::vector<Object*> pending;
};
Store& S()
{
    static Store* s = new Store();  // never destroyed: objects may still be released during static teardown
    return *s;
}
void DeleteNow(Object* obj)
{
    auto& s = S();
    auto it = s.owned.find(obj);
    if (it == s.owned.end()) return;
    std::unique_ptr<Object> owned = std::move(it->second);
    s.owned.erase(it);
    s.order.erase(std::remove(s.order.begin(), s.order.end(), obj), s.order.end());
    owned.reset();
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
    Object* raw = obj.get();
    S().owned.emplace(raw, std::move(obj));
    S().order.push_back(raw);
}

void ObjectStore::Destroy(Object* obj)
{
    if (!obj || obj->m_life->destroyed || obj->m_life->pending) return;
    obj->m_life->pending = true;
    S().pending.push_back(obj);
}

void ObjectStore::DestroyImmediate(Object* obj)
{
    if (!obj || obj->m_life->destroyed) return;
    obj->m_life->destroyed = true;
    obj->OnObjectDestroyed();
    auto& p = S().pending;
    p.erase(std::remove(p.begin(), p.end(), obj), p.end());
    DeleteNow(obj);
}

void ObjectStore::FlushDestroyed()
{
    // Destruction hooks may queue more destructions; run until none are left.
    while (!S().pending.empty()) {
        std::vector<Object*> batch;
        batch.swap(S().pending);
        for (Object* o : batch)
            if (S().owned.count(o) && !o->m_life->destroyed) DestroyImmediate(o);
    }
}

size_t ObjectStore::Count() { return S().owned.size(); }

void ObjectStore::Clear()
{
    FlushDestroyed();
    while (!S().order.empty()) {
        Object* last = S().order.back();
        // One already marked destroyed but still held is only deleted, so the loop always shrinks the store.
        if (last->m_life->destroyed)
            DeleteNow(last);
        else
            DestroyImmediate(last);
    }
    S().pending.clear();
}

}  // namespace korel
