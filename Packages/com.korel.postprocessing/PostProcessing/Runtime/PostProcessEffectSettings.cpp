/*
 * Holds each effect's parameter list and the registry of declared effects. Parameters are found by
 * name for profiles but paired by position for copying, so two instances of one settings type must
 * list them in the same order. Declarations run during static initialisation and fill the
 * registry, from which layers later build their own instances.
 */
#include "PostProcessEffectSettings.h"

#include <algorithm>

namespace PostProcessing {

bool PostProcessEffectSettings::IsEnabledAndSupported(PostProcessRenderContext&) const { return enabled.value; }

// Stores the address of a member of the settings object itself; copying is disabled because a
// copied list would point into the other object. The base constructor adds "enabled" first.
void PostProcessEffectSettings::AddParameter(std::string name, ParameterOverride& parameter)
{
    m_parameters.emplace_back(std::move(name), &parameter);
}

ParameterOverride* PostProcessEffectSettings::FindParameter(const std::string& name) const
{
    for (auto& [n, p] : m_parameters)
        if (n == name) return p;
    return nullptr;
}

void PostProcessEffectSettings::SetAllOverridesTo(bool state, bool excludeEnabled)
{
    // The switch is recognised by address, not by name.
    for (auto& [n, p] : m_parameters)
        if (!(excludeEnabled && p == &enabled)) p->overrideState = state;
}

void PostProcessEffectSettings::CopyFrom(const PostProcessEffectSettings& other)
{
    active = other.active;
    const auto& theirs = other.parameters();
    for (size_t i = 0; i < m_parameters.size() && i < theirs.size(); ++i) m_parameters[i].second->CopyFrom(*theirs[i].second);
}

namespace {
std::vector<PostProcessEffectInfo>& Effects()
{
    // Created on first use, so declarations in other source files may run in any order, and never
    // destroyed, so it stays usable during exit.
    static auto* v = new std::vector<PostProcessEffectInfo>();
    return *v;
}
}  // namespace

void PostProcessEffectRegistry::Declare(PostProcessEffectInfo info)
{
    auto& v = Effects();
    // Declaring a type again replaces its entry instead of adding a second one.
    Undeclare(info.settingsType);
    auto at = std::upper_bound(v.begin(), v.end(), info.menuItem,
                               [](const std::string& m, const PostProcessEffectInfo& e) { return m < e.menuItem; });
    v.insert(at, std::move(info));
}

void PostProcessEffectRegistry::Undeclare(std::type_index settingsType)
{
    auto& v = Effects();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const PostProcessEffectInfo& e) { return e.settingsType == settingsType; }),
            v.end());
}

const std::vector<PostProcessEffectInfo>& PostProcessEffectRegistry::effects() { return Effects(); }

const PostProcessEffectInfo* PostProcessEffectRegistry::FindByMenuItem(const std::string& menuItem)
{
    for (auto& e : Effects())
        if (e.menuItem == menuItem) return &e;
    return nullptr;
}

// The pointer leads into the vector and is valid only until the next Declare or Undeclare.
const PostProcessEffectInfo* PostProcessEffectRegistry::Find(std::type_index settingsType)
{
    for (auto& e : Effects())
        if (e.settingsType == settingsType) return &e;
    return nullptr;
}

}  // namespace PostProcessing
