/*
 * Finds resource files under one folder and keeps loaded objects in a cache keyed by type and
 * name. FindFile turns a name into a path, while LoadFor asks the cache first and then the loader
 * registered for the type. Both work on one process-wide state, and no name resolves until
 * SetFolder has set a folder.
 */
#include <korel/Engine.h>
#include <korel/assets/Resources.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace korel {

namespace fs = std::filesystem;

namespace {
struct ResState {
    std::string folder;
    std::map<std::type_index, Resources::Loader> loaders;
    std::map<std::pair<std::type_index, std::string>, Ref<Object>> cache;
};
ResState& R()
{
    // Made on first use, so static initialisers elsewhere can already register loaders, and not
    // freed, so it outlives static destructors.
    static auto* s = new ResState();
    return *s;
}
// Names are relative and stay inside the folder.
bool SafeName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    // Whole parts are compared: "a/../b" is refused although it ends inside, while "a..b" passes.
    for (auto& part : fs::path(name))
        if (part == "..") return false;
    return true;
}
}  // namespace

void Resources::SetFolder(std::string folder) { R().folder = std::move(folder); }
const std::string& Resources::folder() { return R().folder; }

std::optional<std::string> Resources::FindFile(const std::string& name, const std::vector<std::string>& extensions)
{
    if (R().folder.empty() || !SafeName(name)) return std::nullopt;
    // The order of the extensions decides which file wins when several exist.
    for (auto& ext : extensions) {
        fs::path p = fs::path(R().folder) / (name + ext);
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& name)
{
    auto path = FindFile(name, {".txt", ".json", ".bytes", ""});
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Resources::RegisterLoaderFor(std::type_index type, Loader loader) { R().loaders[type] = std::move(loader); }

Ref<Object> Resources::LoadFor(std::type_index type, const std::string& name)
{
    auto key = std::make_pair(type, name);
    auto it = R().cache.find(key);
    // An entry whose object has been destroyed counts as a miss and is overwritten after a
    // successful reload.
    if (it != R().cache.end() && it->second.alive()) return it->second;
    auto loader = R().loaders.find(type);
    if (loader == R().loaders.end()) return {};
    Ref<Object> obj = loader->second(name);
    // A failed load is not stored, so the next request runs the loader again.
    if (obj.alive()) R().cache[key] = obj;
    return obj;
}

void Resources::UnloadAll() { R().cache.clear(); }

namespace {
// The loaders stay: they are registered once, at start-up, by the services that load each kind.
const EngineReset s_reset([] {
    R().cache.clear();
    R().folder.clear();
});
}  // namespace

}  // namespace korel
