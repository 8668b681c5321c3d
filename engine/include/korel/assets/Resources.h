#pragma once
#include <korel/core/Object.h>

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace korel {

// Resources loaded by name (without extension) from the package's resources folder. Services register a loader
// per asset type; a loaded resource is cached until unloaded.
class Resources {
public:
    static void SetFolder(std::string folder);
    static const std::string& folder();
    // The path of the first file named `name` + one of `extensions` in the folder, if any.
    static std::optional<std::string> FindFile(const std::string& name, const std::vector<std::string>& extensions);
    static std::optional<std::string> LoadText(const std::string& name);

    using Loader = std::function<Ref<Object>(const std::string& name)>;
    template <class T>
    static void RegisterLoader(std::function<Ref<T>(const std::string&)> loader)
    {
        RegisterLoaderFor(typeid(T), [loader](const std::string& n) -> Ref<Object> { return loader(n); });
    }
    template <class T>
    static Ref<T> Load(const std::string& name)
    {
        return LoadFor(typeid(T), name).template As<T>();
    }
    static void UnloadAll();

private:
    static void RegisterLoaderFor(std::type_index type, Loader loader);
    static Ref<Object> LoadFor(std::type_index type, const std::string& name);
};

}  // namespace korel
