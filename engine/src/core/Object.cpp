#include <korel/core/Object.h>

#include <cxxabi.h>

#include <iterator>
#include <list>
#include <unordered_map>
#include <vector>

namespace korel {

namespace {
int g_nextId = 1;
struct Store {
    using List = std::list<std::unique_ptr<Object>>;
    List order;  // adoption order, for deterministic clearing; owns the objects
    std::unordered_map<Object*, List::iterator> owned;
    // Each with its lifetime, so that an entry whose object went meanwhile is recognised without touching it.
    std::vector<std::pair<Object*, std::shared_ptr<Lifetime>>> pending;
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
    std::unique_ptr<Object> owned = std::move(*it->second);
    s.order.erase(it->second);
    s.owned.erase(it);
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
    auto& s = S();
    s.order.push_back(std::move(obj));
    s.owned.emplace(raw, std::prev(s.order.end()));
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
    DeleteNow(obj);
}

void ObjectStore::FlushDestroyed()
{
    // Destruction hooks may queue more destructions; run until none are left.
    while (!S().pending.empty()) {
        std::vector<std::pair<Object*, std::shared_ptr<Lifetime>>> batch;
        batch.swap(S().pending);
        for (auto& [o, life] : batch)
            if (!life->destroyed && S().owned.count(o)) DestroyImmediate(o);
    }
}

size_t ObjectStore::Count() { return S().owned.size(); }

void ObjectStore::Clear()
{
    FlushDestroyed();
    while (!S().order.empty()) {
        Object* last = S().order.back().get();
        // One already marked destroyed but still held is only deleted, so the loop always shrinks the store.
        if (last->m_life->destroyed)
            DeleteNow(last);
        else
            DestroyImmediate(last);
    }
    S().pending.clear();
}

}  // namespace korel
