/*
 * Turns the JSON of a resource file into the set of shaders the stack draws with, and registers
 * the loader that does so by resource name. FromJson rejects the whole file only when the
 * "shaders" object is missing; a bad role costs just that role, so callers must expect null
 * shaders in a returned object.
 */
#include "PostProcessResources.h"
#include "RuntimeUtilities.h"

#include <korel/assets/Resources.h>
#include <korel/log/Log.h>
#include <korel/scene/JsonParse.h>


namespace PostProcessing {

using namespace korel;

Ref<PostProcessResources> PostProcessResources::FromJson(const nlohmann::json& j, const std::string& origin)
{
    std::string where = "post-processing resources '" + origin + "'";
    if (!j.is_object() || !j.contains("shaders") || !j["shaders"].is_object()) {
        Log::Error(where + ": shaders: expected an object of shader names by role");
        return {};
    }
    auto res = New<PostProcessResources>();
    const auto& shaders = j["shaders"];
    // Pairs each JSON key with the address of its field in res, so one loop can check and fill
    // them all.
    const std::pair<const char*, Ref<Shader>*> roles[] = {
        {"copyStd", &res->shaders.copyStd}, {"uber", &res->shaders.uber}, {"colorGhost", &res->shaders.colorGhost}};
    for (auto& [role, slot] : roles) {
        if (!shaders.contains(role) || !shaders[role].is_string()) {
            Log::Error(where + ": shaders." + role + ": expected a shader name; left out");
            continue;
        }
        std::string name = shaders[role].get<std::string>();
        *slot = Shader::Find(name);
        if (!*slot) Log::Error(where + ": shaders." + role + ": shader '" + name + "' not found; left out");
    }
    // Catches misspelt keys: "Uber" gives an error above for the absent "uber" and a warning here
    // for itself.
    for (auto& [role, value] : shaders.items()) {
        bool known = false;
        for (auto& r : roles) known = known || role == r.first;
        if (!known) Log::Warning(where + ": shaders." + role + ": not a role of the stack; ignored");
    }
    return res;
}

namespace {
// The static instance registers the loader during static initialization, so no setup call is
// needed.
struct ResourcesLoader {
    ResourcesLoader()
    {
        RuntimeUtilities::RegisterJsonResourceLoader<PostProcessResources>(".asset", "post-processing resources");
    }
} s_resourcesLoader;
}  // namespace

}  // namespace PostProcessing
