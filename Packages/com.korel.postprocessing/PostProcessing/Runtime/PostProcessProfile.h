#pragma once
// A profile: the effect settings a volume applies. Made in code or loaded from a resource file "NAME.profile":
//   {"settings": [{"effect": "Korel/Vignette", "enabled": true, "parameters": {"intensity": 0.4}}, ...]}
// "effect" is an effect's menu path; each parameter given is overridden, the others keep their defaults and
// take no part in blending. "active": false keeps the settings out of blending.
#include "PostProcessEffectSettings.h"

#include <korel/core/Object.h>

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace PostProcessing {

class PostProcessProfile : public korel::Object {
public:
    std::string TypeName() const override { return "PostProcessProfile"; }

    std::vector<std::unique_ptr<PostProcessEffectSettings>> settings;

    template <class T>
    T* AddSettings()
    {
        return static_cast<T*>(AddSettings(typeid(T)));
    }
    // A declared effect's settings with every parameter's override on; none (logged) for an undeclared
    // effect, the existing settings when the profile has them already.
    PostProcessEffectSettings* AddSettings(std::type_index settingsType);
    template <class T>
    T* GetSetting() const
    {
        for (auto& s : settings)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    bool HasSettings(std::type_index settingsType) const;
    void RemoveSettings(std::type_index settingsType);

    // Bad parts are logged with `origin` and the field, and the effect they belong to is left out.
    static korel::Ref<PostProcessProfile> FromJson(const nlohmann::json& j, const std::string& origin);
    static korel::Ref<PostProcessProfile> Load(const std::string& resourceName);
};

}  // namespace PostProcessing
