#pragma once
#include <korel/core/GameObject.h>
#include <korel/scene/Json.h>
#include <korel/scene/JsonParse.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace korel {

// What a field reader can resolve while a scene loads: objects of the same scene file by their "id".
class SceneReadContext {
public:
    virtual ~SceneReadContext() = default;
    virtual GameObject* FindObject(int id) const = 0;
};

// A layer mask as scene files store it: a number, or a list of layer names and numbers (0 to 31). Throws for a
// value that is neither, an unknown layer or a number that does not fit.
int JsonLayerMask(const nlohmann::json& j);

struct ComponentFieldInfo {
    std::string name;
    std::function<void(Component&, const nlohmann::json&, const SceneReadContext&)> read;
};

struct ComponentTypeInfo {
    std::string name;
    std::function<Component*(GameObject*)> create;
    std::vector<ComponentFieldInfo> fields;
    const ComponentFieldInfo* FindField(const std::string& n) const;
};

// The component types that scene files can name, with their stored fields.
class ComponentRegistry {
public:
    static void Register(ComponentTypeInfo info);
    static const ComponentTypeInfo* Find(const std::string& name);
    static std::vector<std::string> Names();
};

template <class T>
class ComponentFields {
public:
    explicit ComponentFields(ComponentTypeInfo& info) : m_info(info) {}
    // A plain field, read with the JSON library's conversions (integers, enumerations by number and floats checked
    // to fit first).
    template <class F>
    ComponentFields& Field(const std::string& name, F T::*member)
    {
        m_info.fields.push_back({name, [member](Component& c, const nlohmann::json& j, const SceneReadContext&) {
                                     if constexpr (std::is_integral_v<F> && !std::is_same_v<F, bool>)
                                         static_cast<T&>(c).*member = JsonInteger<F>(j);
                                     else if constexpr (std::is_enum_v<F>)
                                         static_cast<T&>(c).*member = F(JsonInteger<std::underlying_type_t<F>>(j));
                                     else if constexpr (std::is_same_v<F, float>)
                                         static_cast<T&>(c).*member = JsonFloat(j);
                                     else
                                         static_cast<T&>(c).*member = j.get<F>();
                                 }});
        return *this;
    }
    // An enumeration field: one of `names`, or a number of the underlying type, kept as it is (values outside the
    // enumeration included, as older scene files store them). Any other name is a bad field.
    template <class E>
    ComponentFields& Enum(const std::string& name, E T::*member, std::vector<std::pair<std::string, E>> names)
    {
        static_assert(std::is_enum_v<E>);
        m_info.fields.push_back({name, [member, names = std::move(names)](Component& c, const nlohmann::json& j,
                                                                          const SceneReadContext&) {
                                     static_cast<T&>(c).*member = ReadEnum(j, names);
                                 }});
        return *this;
    }
    // A field with its own reader (object references, assets by name, ...).
    ComponentFields& Custom(const std::string& name,
                            std::function<void(T&, const nlohmann::json&, const SceneReadContext&)> read)
    {
        m_info.fields.push_back({name, [read](Component& c, const nlohmann::json& j, const SceneReadContext& ctx) {
                                     read(static_cast<T&>(c), j, ctx);
                                 }});
        return *this;
    }
    // A reference to a scene object of the same file: {"ref": id}, or null.
    ComponentFields& ObjectRef(const std::string& name, GameObject* T::*member)
    {
        return Custom(name, [member](T& c, const nlohmann::json& j, const SceneReadContext& ctx) {
            c.*member = j.is_null() ? nullptr : ctx.FindObject(JsonInteger<int>(j.at("ref")));
        });
    }

private:
    template <class E>
    static E ReadEnum(const nlohmann::json& j, const std::vector<std::pair<std::string, E>>& names)
    {
        if (!j.is_string()) return E(JsonInteger<std::underlying_type_t<E>>(j));
        const auto& text = j.get_ref<const std::string&>();
        std::string known;
        for (const auto& [n, value] : names) {
            if (n == text) return value;
            known += (known.empty() ? "" : ", ") + n;
        }
        throw std::runtime_error("unknown name '" + text + "' (one of " + known + ", or a number)");
    }

    ComponentTypeInfo& m_info;
};

template <class T>
struct ComponentRegistrar {
    ComponentRegistrar(const char* name, void (*describe)(ComponentFields<T>&))
    {
        ComponentTypeInfo info;
        info.name = name;
        info.create = [](GameObject* go) -> Component* { return go->AddComponent<T>(); };
        ComponentFields<T> fields(info);
        if (describe) describe(fields);
        ComponentRegistry::Register(std::move(info));
    }
};

#define KOREL_CONCAT_(a, b) a##b
#define KOREL_CONCAT(a, b) KOREL_CONCAT_(a, b)
// Registers a component type for scene files: KOREL_REGISTER_COMPONENT(Type, "Type", [](auto& f) { f.Field(...); })
#define KOREL_REGISTER_COMPONENT(Type, Name, ...) \
    static ::korel::ComponentRegistrar<Type> KOREL_CONCAT(s_korelRegistrar_, __LINE__)(Name, __VA_ARGS__)

}  // namespace korel
