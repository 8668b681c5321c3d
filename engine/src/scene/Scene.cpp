#include <korel/Engine.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/JsonParse.h>
#include <korel/scene/Scene.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "core/Internal.h"
#include "scene/Internal.h"

namespace korel {

using nlohmann::json;

namespace {
struct SceneState {
    std::vector<std::unique_ptr<Scene>> scenes;  // open scenes; the first is the active one
    std::unique_ptr<Scene> dontDestroy;
    int nextHandle = 1;
    std::deque<std::pair<std::string, LoadSceneMode>> pending;
    std::map<int, SceneSource> sources;
    int nextSource = 1;
    std::vector<std::pair<const void*, SceneLoadedHandler>> loaded;
    Scene* active = nullptr;
};
SceneState& S()
{
    static auto* s = new SceneState();
    return *s;
}

Scene& NewScene(const std::string& name)
{
    S().scenes.push_back(std::make_unique<Scene>(name, S().nextHandle++));
    return *S().scenes.back();
}

// With a stack of its own: a deep hierarchy must not exhaust the thread's.
void SetSceneRecursive(GameObject* root, Scene* scene)
{
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        detail::SceneObjects::SetScene(*go, scene);
        for (Transform* t : go->transform()->children())
            if (t->gameObject()) stack.push_back(t->gameObject());
    }
}

class FileContext : public SceneReadContext {
public:
    std::map<int, GameObject*> byId;
    GameObject* FindObject(int id) const override
    {
        auto it = byId.find(id);
        if (it == byId.end()) throw std::runtime_error("no object with id " + std::to_string(id) + " in the scene");
        return it->second;
    }
};

struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Makes the objects of a scene file with their hooks held back. Throws SceneError on bad input.
std::vector<GameObject*> BuildObjects(const json& doc, Scene& scene, std::vector<GameObject*>& created)
{
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        throw SceneError("the file must be an object with an \"objects\" array");
    FileContext ctx;
    const json& objects = doc["objects"];
    std::vector<GameObject*> inOrder;
    for (const json& o : objects) {
        if (!o.is_object()) throw SceneError("an entry of \"objects\" is not an object");
        std::string name = o.value("name", std::string("GameObject"));
        auto go = New<GameObject>(name);
        created.push_back(go.get());
        detail::SceneObjects::SetScene(*go, &scene);
        inOrder.push_back(go.get());
        if (o.contains("id")) {
            if (!o["id"].is_number_integer()) throw SceneError("object '" + name + "': \"id\" must be an integer");
            int id = JsonInteger<int>(o["id"]);
            if (ctx.byId.count(id)) throw SceneError("object '" + name + "': id " + std::to_string(id) + " is used twice");
            ctx.byId[id] = go.get();
        }
    }
    // Hierarchy and placement, once every object exists.
    for (size_t i = 0; i < objects.size(); ++i) {
        const json& o = objects[i];
        GameObject* go = inOrder[i];
        try {
            if (o.contains("tag")) go->tag = o["tag"].get<std::string>();
            if (o.contains("layer")) {
                const json& l = o["layer"];
                int layer = l.is_string() ? LayerMask::NameToLayer(l.get<std::string>()) : JsonInteger<int>(l);
                if (layer < 0 || layer > 31) throw SceneError("object '" + go->name() + "': no such layer " + l.dump());
                go->layer = layer;
            }
            if (o.contains("parent") && !o["parent"].is_null())
                go->transform()->SetParent(ctx.FindObject(JsonInteger<int>(o["parent"]))->transform(), false);
            if (o.contains("transform")) {
                const json& t = o["transform"];
                if (t.contains("position")) go->transform()->SetLocalPosition(t["position"].get<Vector3>());
                if (t.contains("rotation")) go->transform()->SetLocalRotation(t["rotation"].get<Quaternion>());
                if (t.contains("scale")) go->transform()->SetLocalScale(t["scale"].get<Vector3>());
            }
        } catch (const SceneError&) {
            throw;
        } catch (const std::exception& e) {
            throw SceneError("object '" + go->name() + "': " + e.what());
        }
    }
    // Components, in file order; references resolve to objects of this file.
    for (size_t i = 0; i < objects.size(); ++i) {
        const json& o = objects[i];
        GameObject* go = inOrder[i];
        if (!o.contains("components")) continue;
        if (!o["components"].is_array()) throw SceneError("object '" + go->name() + "': \"components\" must be an array");
        for (const json& c : o["components"]) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                throw SceneError("object '" + go->name() + "': a component has no \"type\"");
            std::string type = c["type"].get<std::string>();
            const ComponentTypeInfo* info = ComponentRegistry::Find(type);
            if (!info) throw SceneError("object '" + go->name() + "': unknown component type '" + type + "'");
            Component* comp = info->create(go);
            if (!comp) continue;  // refused (one instance per object), with a warning
            if (c.contains("enabled")) {
                if (!c["enabled"].is_boolean())
                    throw SceneError("object '" + go->name() + "', component '" + type + "': \"enabled\" must be true or false");
                comp->SetEnabled(c["enabled"].get<bool>());
            }
            if (!c.contains("fields")) continue;
            if (!c["fields"].is_object())
                throw SceneError("object '" + go->name() + "', component '" + type + "': \"fields\" must be an object");
            for (auto& [fname, value] : c["fields"].items()) {
                const ComponentFieldInfo* field = info->FindField(fname);
                if (!field) {
                    Log::Warning("Scene '" + scene.name() + "': object '" + go->name() + "', component '" + type +
                                 "' has no field '" + fname + "'; ignored");
                    continue;
                }
                try {
                    field->read(*comp, value, ctx);
                } catch (const std::exception& e) {
                    throw SceneError("object '" + go->name() + "', component '" + type + "', field '" + fname +
                                     "': " + e.what());
                }
            }
        }
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].contains("active")) {
            if (!objects[i]["active"].is_boolean())
                throw SceneError("object '" + inOrder[i]->name() + "': \"active\" must be true or false");
            inOrder[i]->SetActive(objects[i]["active"].get<bool>());
        }
    return inOrder;
}
}  // namespace

std::vector<GameObject*> Scene::GetRootGameObjects() const
{
    std::vector<GameObject*> out;
    for (GameObject* go : detail::LiveGameObjects())
        if (!go->IsDestroyed() && go->scene() == this && go->transform() && !go->transform()->parent()) out.push_back(go);
    return out;
}

std::vector<GameObject*> Scene::GetAllGameObjects() const
{
    std::vector<GameObject*> out;
    for (GameObject* go : detail::LiveGameObjects())
        if (!go->IsDestroyed() && go->scene() == this) out.push_back(go);
    return out;
}

Scene& SceneManager::GetActiveScene()
{
    auto& s = S();
    if (!s.active) {
        if (s.scenes.empty()) NewScene("Untitled").SetLoaded(true);
        s.active = s.scenes.front().get();
    }
    return *s.active;
}

std::vector<Scene*> SceneManager::OpenScenes()
{
    GetActiveScene();
    std::vector<Scene*> out;
    for (auto& sc : S().scenes) out.push_back(sc.get());
    return out;
}

Scene& SceneManager::DontDestroyOnLoadScene()
{
    auto& s = S();
    if (!s.dontDestroy) {
        s.dontDestroy = std::make_unique<Scene>("DontDestroyOnLoad", s.nextHandle++);
        s.dontDestroy->SetLoaded(true);
    }
    return *s.dontDestroy;
}

void SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) { S().pending.emplace_back(name, mode); }

bool SceneManager::HasPendingLoad() { return !S().pending.empty(); }

void detail::ProcessPendingSceneLoads()
{
    while (!S().pending.empty()) {
        auto [name, mode] = S().pending.front();
        S().pending.pop_front();
        std::optional<std::string> text;
        auto sources = S().sources;
        // Later sources (archives) take precedence over the built-in scenes.
        for (auto it = sources.rbegin(); it != sources.rend() && !text; ++it) text = it->second(name);
        if (!text) {
            Log::Error("Scene '" + name +
                       "' couldn't be loaded because it has not been added to the build settings or the archive "
                       "holding it has not been loaded.");
            continue;
        }
        SceneManager::LoadSceneFromText(name, *text, mode);
    }
}

bool SceneManager::LoadSceneFromText(const std::string& name, const std::string& text, LoadSceneMode mode)
{
    json doc;
    try {
        doc = ParseJson(text);
    } catch (const json::exception& e) {
        Log::Error("Scene '" + name + "' could not be read: " + e.what());
        return false;
    }
    GetActiveScene();
    auto scene = std::make_unique<Scene>(name, S().nextHandle++);
    std::vector<GameObject*> created;
    std::vector<GameObject*> objects;
    {
        detail::DeferHooks defer;
        try {
            objects = BuildObjects(doc, *scene, created);
        } catch (const std::exception& e) {
            Log::Error("Scene '" + name + "' could not be loaded: " + e.what());
            for (auto it = created.rbegin(); it != created.rend(); ++it) korel::DestroyImmediate(static_cast<Object*>(*it));
            return false;
        }
    }
    Scene* raw = scene.get();
    if (mode == LoadSceneMode::Single) {
        // The old scenes go, except what is kept across loads.
        std::vector<std::unique_ptr<Scene>> old;
        old.swap(S().scenes);
        for (auto& sc : old)
            for (GameObject* go : sc->GetRootGameObjects()) korel::DestroyImmediate(static_cast<Object*>(go));
        S().active = nullptr;
        S().scenes.push_back(std::move(scene));
        S().active = raw;
    } else {
        S().scenes.push_back(std::move(scene));
    }
    for (GameObject* go : objects)
        if (!go->IsDestroyed() && !go->transform()->parent()) detail::SceneObjects::ActivateComponents(*go);
    raw->SetLoaded(true);
    auto handlers = S().loaded;
    for (auto& entry : handlers) {
        bool stillThere =
            std::any_of(S().loaded.begin(), S().loaded.end(), [&](auto& p) { return p.first == entry.first; });
        if (stillThere) entry.second(*raw, mode);
    }
    return true;
}

int SceneManager::AddSceneSource(SceneSource source)
{
    int id = S().nextSource++;
    S().sources.emplace(id, std::move(source));
    return id;
}

void SceneManager::RemoveSceneSource(int id) { S().sources.erase(id); }

int SceneManager::AddSceneFolder(const std::string& folder)
{
    return AddSceneSource([folder](const std::string& name) -> std::optional<std::string> {
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name == "." || name == "..")
            return std::nullopt;
        std::ifstream in(std::filesystem::path(folder) / (name + ".scene"), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    });
}

bool SceneManager::SceneExists(const std::string& name)
{
    for (auto& [id, src] : S().sources)
        if (src(name)) return true;
    return false;
}

void SceneManager::AddSceneLoaded(const void* key, SceneLoadedHandler handler)
{
    for (auto& p : S().loaded)
        if (p.first == key) {
            p.second = std::move(handler);
            return;
        }
    S().loaded.emplace_back(key, std::move(handler));
}

void SceneManager::RemoveSceneLoaded(const void* key)
{
    auto& v = S().loaded;
    v.erase(std::remove_if(v.begin(), v.end(), [key](auto& p) { return p.first == key; }), v.end());
}

size_t SceneManager::SceneLoadedCount() { return S().loaded.size(); }

void SceneManager::DontDestroyOnLoad(GameObject* go)
{
    if (!go || go->IsDestroyed()) return;
    if (go->transform()->parent()) {
        Log::Warning("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
        return;
    }
    SetSceneRecursive(go, &DontDestroyOnLoadScene());
}

namespace {
const EngineReset s_reset([] {
    auto& s = S();
    s.pending.clear();
    s.sources.clear();
    s.loaded.clear();
    s.scenes.clear();
    s.dontDestroy.reset();
    s.active = nullptr;
});

// New objects go to the active scene.
const bool s_activeSceneHooked = [] {
    detail::Hooks().activeScene = [] { return &SceneManager::GetActiveScene(); };
    return true;
}();
}  // namespace

}  // namespace korel
