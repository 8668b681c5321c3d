#pragma once
// Code modules loaded from bytes, and reflection over what they declare.
#include <korel/runtime/Module.h>
#include <korel/runtime/Value.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korel {

class Assembly;
class Type;

enum class BindingFlags : uint32_t { None = 0, Instance = 1, Static = 2, Public = 4 };
constexpr BindingFlags operator|(BindingFlags a, BindingFlags b) { return BindingFlags(uint32_t(a) | uint32_t(b)); }
constexpr bool HasFlag(BindingFlags v, BindingFlags f) { return (uint32_t(v) & uint32_t(f)) == uint32_t(f); }

// A look-up by name that matches more than one member.
class AmbiguousMatchError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

class MethodInfo {
public:
    const std::string& name() const;
    bool isStatic() const;
    int parameterCount() const;
    const Type* declaringType() const { return m_type; }
    // `target` is the instance for an instance method and none for a static one. Throws RuntimeError on a
    // missing or foreign target and on arguments that do not fit; whatever the method throws passes through.
    Value Invoke(const std::shared_ptr<Instance>& target, const std::vector<Value>& args = {}) const;

private:
    friend class Type;
    MethodInfo(const Type* type, const module::MethodDecl* decl) : m_type(type), m_decl(decl) {}
    const Type* m_type;
    const module::MethodDecl* m_decl;
};

class PropertyInfo {
public:
    const std::string& name() const;
    bool isStatic() const { return true; }
    const Type* declaringType() const { return m_type; }
    // Reads the static property.
    Value GetValue() const;

private:
    friend class Type;
    PropertyInfo(const Type* type, const module::PropertyDecl* decl) : m_type(type), m_decl(decl) {}
    const Type* m_type;
    const module::PropertyDecl* m_decl;
};

class Type {
public:
    // "Namespace.Name" (or "Name"), its last part and its namespace (empty when none).
    const std::string& FullName() const;
    std::string Name() const;
    std::string Namespace() const;
    // "Namespace.Name, Module".
    std::string AssemblyQualifiedName() const;
    Assembly* assembly() const { return m_assembly; }

    // Public members; `flags` must hold Public and Instance, Static or both. A name that matches more than one
    // member throws AmbiguousMatchError; none matching gives none.
    const MethodInfo* GetMethod(std::string_view name, BindingFlags flags) const;
    std::vector<const MethodInfo*> GetMethods(BindingFlags flags) const;
    const PropertyInfo* GetProperty(std::string_view name, BindingFlags flags) const;

    bool HasPublicParameterlessConstruction() const;
    // A new object through the public parameterless construction; throws RuntimeError when there is none.
    std::shared_ptr<Instance> CreateInstance() const;

    // By assembly-qualified name ("Namespace.Name, Module"), or by full name over every loaded module in load
    // order. None when nothing matches.
    static const Type* GetType(std::string_view name);
    // The type an instance was created from (also for objects that a module method returned).
    static const Type* ForDecl(const module::TypeDecl* decl);

private:
    friend class Assembly;
    friend class MethodInfo;
    friend struct RuntimeState;
    Type(Assembly* assembly, const module::TypeDecl* decl);
    Assembly* m_assembly;
    const module::TypeDecl* m_decl;
    std::vector<MethodInfo> m_methods;
    std::vector<PropertyInfo> m_properties;
};

// A loaded code module, or one of the host's own modules (which carry no types here). Modules stay loaded for
// the life of the process; the runtime owns them.
class Assembly {
public:
    // Loads a signed module image. None, with an error line in the log, when the image is not signed by a key
    // that the settings trust ("trustedModuleKeys"), is not a code module, or cannot be loaded.
    static Assembly* Load(std::span<const uint8_t> image);
    static Assembly* Load(std::string_view image);
    // Every loaded module in load order, the host's modules first.
    static std::vector<Assembly*> GetLoaded();

    // The simple name ("Assembly-CSharp").
    const std::string& GetName() const { return m_name; }
    bool isHostModule() const { return m_host; }
    // By exact full name; none when absent.
    const Type* GetType(std::string_view fullName) const;
    std::vector<const Type*> GetTypes() const;

private:
    friend struct RuntimeState;
    Assembly(std::string name, bool host) : m_name(std::move(name)), m_host(host) {}
    std::string m_name;
    bool m_host;
    std::vector<std::unique_ptr<Type>> m_types;
};

}  // namespace korel
