#pragma once
// Effects of the stack: settings (what profiles hold and volumes blend), renderers (what draws), and the
// registry through which the stack finds every declared effect.
#include "ParameterOverride.h"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace PostProcessing {

class PostProcessRenderContext;

// Where in a camera's frame an effect runs.
enum class PostProcessEvent { BeforeTransparent = 0, BeforeStack = 1, AfterStack = 2 };

class PostProcessEffectSettings {
public:
    PostProcessEffectSettings() { AddParameter("enabled", enabled); }
    virtual ~PostProcessEffectSettings() = default;
    PostProcessEffectSettings(const PostProcessEffectSettings&) = delete;
    PostProcessEffectSettings& operator=(const PostProcessEffectSettings&) = delete;

    // The effect's own switch; blended like any parameter (a volume with weight turns it to its value).
    BoolParameter enabled{false, true};
    // Off: the profile's settings take no part in blending.
    bool active = true;

    // Asked each frame whether the effect runs.
    virtual bool IsEnabledAndSupported(PostProcessRenderContext& context) const;

    const std::vector<std::pair<std::string, ParameterOverride*>>& parameters() const { return m_parameters; }
    ParameterOverride* FindParameter(const std::string& name) const;
    void SetAllOverridesTo(bool state, bool excludeEnabled = true);
    // Values and override states of another instance of the same effect.
    void CopyFrom(const PostProcessEffectSettings& other);

protected:
    // Derived settings list their parameters, in a fixed order, from their constructor.
    void AddParameter(std::string name, ParameterOverride& parameter);

private:
    std::vector<std::pair<std::string, ParameterOverride*>> m_parameters;
};

class PostProcessEffectRenderer {
public:
    virtual ~PostProcessEffectRenderer() = default;
    virtual void Init() {}
    virtual void Render(PostProcessRenderContext& context) = 0;
    virtual void Release() {}
    void SetSettings(PostProcessEffectSettings* s) { m_settings = s; }
    PostProcessEffectSettings* baseSettings() const { return m_settings; }

protected:
    PostProcessEffectSettings* m_settings = nullptr;
};

template <class T>
class PostProcessEffectRendererT : public PostProcessEffectRenderer {
public:
    T& settings() const { return *static_cast<T*>(m_settings); }
};

struct PostProcessEffectInfo {
    std::string typeName;
    std::type_index settingsType = typeid(void);
    PostProcessEvent eventType = PostProcessEvent::AfterStack;
    std::string menuItem;
    bool allowInSceneView = true;
    // Drawn through the uber shader's final pass rather than a pass of its own.
    bool builtin = false;
    std::function<std::unique_ptr<PostProcessEffectSettings>()> createSettings;
    std::function<std::unique_ptr<PostProcessEffectRenderer>()> createRenderer;
};

// Every declared effect, ordered by menu path so that the order of effects at one point does not depend on
// the order of static initialisation.
class PostProcessEffectRegistry {
public:
    static void Declare(PostProcessEffectInfo info);
    static void Undeclare(std::type_index settingsType);
    static const std::vector<PostProcessEffectInfo>& effects();
    static const PostProcessEffectInfo* FindByMenuItem(const std::string& menuItem);
    static const PostProcessEffectInfo* Find(std::type_index settingsType);
};

template <class Settings, class Renderer>
struct PostProcessDeclaration {
    PostProcessDeclaration(const char* typeName, PostProcessEvent eventType, const char* menuItem,
                           bool allowInSceneView = true, bool builtin = false)
    {
        PostProcessEffectInfo info;
        info.typeName = typeName;
        info.settingsType = typeid(Settings);
        info.eventType = eventType;
        info.menuItem = menuItem;
        info.allowInSceneView = allowInSceneView;
        info.builtin = builtin;
        info.createSettings = [] { return std::make_unique<Settings>(); };
        info.createRenderer = [] { return std::make_unique<Renderer>(); };
        PostProcessEffectRegistry::Declare(std::move(info));
    }
};

}  // namespace PostProcessing
