/*
 * Builds profiles from code or from JSON, with the concrete settings class as the key, so that
 * each effect is added once. The effect registry supplies the description that creates a settings
 * object, found by type for AddSettings and by menu path for JSON. Reading works entry by entry: a
 * bad entry is logged and dropped while the others still load, and only a missing or malformed
 * list fails the whole profile.
 */
#include "PostProcessProfile.h"
#include "RuntimeUtilities.h"

#include <korel/assets/Resources.h>
#include <korel/log/Log.h>
#include <korel/scene/JsonParse.h>

#include <algorithm>

namespace PostProcessing {

using namespace korel;

PostProcessEffectSettings* PostProcessProfile::AddSettings(std::type_index settingsType)
{
    for (auto& s : settings) {
        // typeid on a reference to a polymorphic object gives its concrete class; on the smart
        // pointer it would give the pointer's own type.
        const PostProcessEffectSettings& each = *s;
        if (std::type_index(typeid(each)) == settingsType) return s.get();
    }
    const PostProcessEffectInfo* info = PostProcessEffectRegistry::Find(settingsType);
    if (!info) {
        Log::Error("post-processing profile '" + name() + "': the effect " + settingsType.name() + " is not declared");
        return nullptr;
    }
    auto s = info->createSettings();
    // Marks every parameter as overridden, whereas ReadSettings marks just those listed in the
    // JSON.
    s->SetAllOverridesTo(true);
    settings.push_back(std::move(s));
    // The vector owns the object through a pointer, so the returned address survives growth of the
    // list and ends with the entry's removal.
    return settings.back().get();
}

bool PostProcessProfile::HasSettings(std::type_index settingsType) const
{
    return std::any_of(settings.begin(), settings.end(),
                       [&](const auto& s) { return std::type_index(typeid(*s)) == settingsType; });
}

void PostProcessProfile::RemoveSettings(std::type_index settingsType)
{
    settings.erase(std::remove_if(settings.begin(), settings.end(),
                                  [&](const auto& s) { return std::type_index(typeid(*s)) == settingsType; }),
                   settings.end());
}

namespace {

// One entry of "settings"; none after logging what is wrong with it.
std::unique_ptr<PostProcessEffectSettings> ReadSettings(const nlohmann::json& e, const std::string& where)
{
    // The order matters: operator[] on a const JSON object requires the key to exist, so
    // contains() has to come first.
    if (!e.is_object() || !e.contains("effect") || !e["effect"].is_string()) {
        Log::Error(where + ".effect: expected an effect's menu path; the entry is left out");
        return nullptr;
    }
    std::string effect = e["effect"].get<std::string>();
    const PostProcessEffectInfo* info = PostProcessEffectRegistry::FindByMenuItem(effect);
    if (!info) {
        Log::Error(where + ".effect: unknown effect '" + effect + "'; the effect is left out");
        return nullptr;
    }
    // Owned locally until the end, so each early return below discards the half-read settings and
    // the profile never receives a partial entry.
    auto s = info->createSettings();
    std::string error;
    // An absent key is fine and leaves the value createSettings gave; only a present but
    // unreadable one rejects the entry.
    if (e.contains("enabled") && !s->enabled.ReadJson(e["enabled"], error)) {
        Log::Error(where + ".enabled: " + error + "; the effect '" + effect + "' is left out");
        return nullptr;
    }
    if (e.contains("active")) {
        if (!e["active"].is_boolean()) {
            Log::Error(where + ".active: expected true or false; the effect '" + effect + "' is left out");
            return nullptr;
        }
        s->active = e["active"].get<bool>();
    }
    if (e.contains("parameters")) {
        const auto& params = e["parameters"];
        if (!params.is_object()) {
            Log::Error(where + ".parameters: expected an object; the effect '" + effect + "' is left out");
            return nullptr;
        }
        for (auto& [name, value] : params.items()) {
            ParameterOverride* p = s->FindParameter(name);
            // `enabled` is itself a parameter but has its own key beside "parameters", so naming
            // it in here is rejected as unknown.
            if (!p || p == &s->enabled) {
                Log::Error(where + ".parameters." + name + ": unknown parameter of '" + effect +
                           "'; the effect is left out");
                return nullptr;
            }
            if (!p->ReadJson(value, error)) {
                Log::Error(where + ".parameters." + name + ": " + error + "; the effect '" + effect + "' is left out");
                return nullptr;
            }
            // Set only once the value has been read, and only for listed parameters.
            p->overrideState = true;
        }
    }
    return s;
}

}  // namespace

Ref<PostProcessProfile> PostProcessProfile::FromJson(const nlohmann::json& j, const std::string& origin)
{
    std::string where = "post-processing profile '" + origin + "'";
    // An empty array passes this check and gives a profile without effects.
    if (!j.is_object() || !j.contains("settings") || !j["settings"].is_array()) {
        Log::Error(where + ": settings: expected an array of effect settings");
        return {};
    }
    auto profile = New<PostProcessProfile>();
    const auto& list = j["settings"];
    for (size_t i = 0; i < list.size(); ++i) {
        // The index is the position in the JSON array, not in the profile: after a dropped first
        // entry, the second still reports as settings[1].
        auto s = ReadSettings(list[i], where + ": settings[" + std::to_string(i) + "]");
        if (!s) continue;
        const PostProcessEffectSettings& read = *s;
        // Compares with accepted entries only. If settings[0] was dropped as broken, a valid
        // settings[1] for the same effect is kept.
        if (profile->HasSettings(typeid(read))) {
            Log::Error(where + ": settings[" + std::to_string(i) + "].effect: the effect is listed twice; the later entry is left out");
            continue;
        }
        profile->settings.push_back(std::move(s));
    }
    return profile;
}

Ref<PostProcessProfile> PostProcessProfile::Load(const std::string& resourceName)
{
    return Resources::Load<PostProcessProfile>(resourceName);
}

namespace {
// The constructor registers the loader during static initialisation. Other source files' static
// initialisers cannot count on it, since the order between files is unspecified.
struct ProfileLoader {
    ProfileLoader() { RuntimeUtilities::RegisterJsonResourceLoader<PostProcessProfile>(".profile", "post-processing profile"); }
} s_profileLoader;
}  // namespace

}  // namespace PostProcessing
