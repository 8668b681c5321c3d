#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korel {

class GameObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
public:
    explicit Scene(std::string name, int handle) : m_name(std::move(name)), m_handle(handle) {}
    const std::string& name() const { return m_name; }
    int handle() const { return m_handle; }
    bool isLoaded() const { return m_loaded; }
    std::vector<GameObject*> GetRootGameObjects() const;
    std::vector<GameObject*> GetAllGameObjects() const;

private:
    friend class SceneManager;
    void SetLoaded(bool l) { m_loaded = l; }
    std::string m_name;
    int m_handle;
    bool m_loaded = false;
};

// Gives the JSON text of a scene by name, or nothing when this source does not hold it.
using SceneSource = std::function<std::optional<std::string>(const std::string& name)>;
using SceneLoadedHandler = std::function<void(Scene& scene, LoadSceneMode mode)>;

class SceneManager {
public:
    // The scene new objects go to; a fresh process starts with an empty one named "Untitled".
    static Scene& GetActiveScene();
    static std::vector<Scene*> OpenScenes();
    // The scene that holds the objects kept across scene loads.
    static Scene& DontDestroyOnLoadScene();

    // Queues the load; it happens at the start of the next frame. Single mode replaces the open scenes.
    static void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads now from JSON text (the loader behind LoadScene; tests call it directly). False on bad input.
    static bool LoadSceneFromText(const std::string& name, const std::string& json, LoadSceneMode mode);
    static bool HasPendingLoad();

    static int AddSceneSource(SceneSource source);
    static void RemoveSceneSource(int id);
    // Adds a folder of "<name>.scene" files as a source.
    static int AddSceneFolder(const std::string& folder);
    static bool SceneExists(const std::string& name);

    // Scene-loaded notification. A handler is known by its key; adding with a key already present replaces it,
    // removing a key that is not there does nothing.
    static void AddSceneLoaded(const void* key, SceneLoadedHandler handler);
    static void RemoveSceneLoaded(const void* key);
    static size_t SceneLoadedCount();

    static void DontDestroyOnLoad(GameObject* go);
};

}  // namespace korel
