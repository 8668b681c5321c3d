#pragma once
// What a code module includes: its manifest, read by the runtime through one C entry point, and the macros with
// which it declares its module name, types and public members.
//
//   KOREL_MODULE("AotUpdate");
//   KOREL_MODULE_TYPE(AotUpdateBootstrap, "AotUpdateBootstrap", [](auto& t) {
//       t.Constructor().Method("Run", &AotUpdateBootstrap::Run)
//        .StaticMethod("DidDownloadStartupUpdate", &AotUpdateBootstrap::DidDownloadStartupUpdate)
//        .StaticProperty("HasStartupUpdateFailed", &AotUpdateBootstrap::HasStartupUpdateFailed);
//   });
#include <korel/runtime/Value.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace korel {

// An invocation that cannot be carried out (wrong arguments, missing target, no construction).
class RuntimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace module {

// Bumped whenever the manifest's layout changes; the runtime refuses modules built against another one.
inline constexpr int kAbiVersion = 1;
inline constexpr const char* kEntryPoint = "korel_module_manifest";

using MethodThunk = std::function<Value(const std::shared_ptr<void>& self, const std::vector<Value>& args)>;

struct MethodDecl {
    std::string name;
    bool isStatic = false;
    int parameterCount = 0;
    MethodThunk invoke;
};

struct PropertyDecl {
    std::string name;
    std::function<Value()> get;
};

struct TypeDecl {
    std::string fullName;  // "Namespace.Name", or "Name" in no namespace
    const std::type_info* cppType = nullptr;
    std::function<std::shared_ptr<void>()> construct;  // empty: no public parameterless construction
    std::vector<MethodDecl> methods;                   // public instance and static methods
    std::vector<PropertyDecl> staticProperties;        // public static properties
};

struct Manifest {
    int abiVersion = kAbiVersion;
    std::string name;  // the module's simple name
    std::vector<TypeDecl> types;
};

using EntryPoint = const Manifest* (*)();

namespace detail {

// One per module: hidden, so that every module keeps its own even though all share the engine's symbols.
[[gnu::visibility("hidden")]] inline Manifest& LocalManifest()
{
    static Manifest m;
    return m;
}

[[gnu::visibility("hidden")]] inline const TypeDecl* FindLocal(const std::type_info& t)
{
    for (auto& d : LocalManifest().types)
        if (d.cppType && *d.cppType == t) return &d;
    return nullptr;
}

template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type { using element = T; };

// An instance method's routine keeps its object alive for as long as it runs.
inline Routine KeepAlive(std::shared_ptr<void> owner, Routine inner)
{
    (void)owner;
    co_await inner;
}

template <class R>
Value ToValue(R&& r)
{
    using D = std::decay_t<R>;
    if constexpr (std::is_same_v<D, Value>) return std::forward<R>(r);
    else if constexpr (std::is_same_v<D, bool>) return Value::Bool(r);
    else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) return Value::Integer(int64_t(r));
    else if constexpr (std::is_floating_point_v<D>) return Value::Float(double(r));
    else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>)
        return Value::Text(std::string(r));
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        return r ? Value::Text(std::string(r)) : Value();
    else if constexpr (std::is_same_v<D, Routine>) return Value::FromRoutine(std::move(r));
    else if constexpr (IsSharedPtr<D>::value) {
        using E = typename IsSharedPtr<D>::element;
        if (!r) return Value();
        const TypeDecl* decl = FindLocal(typeid(E));
        if (!decl) throw RuntimeError(std::string("the module does not declare the type of the returned object"));
        return Value::Object(std::make_shared<Instance>(decl, std::static_pointer_cast<void>(r)));
    } else static_assert(sizeof(D) == 0, "this result type cannot be returned through the runtime");
}

template <class A>
std::decay_t<A> FromValue(const Value& v, size_t index)
{
    using D = std::decay_t<A>;
    auto fail = [&](const char* want) -> RuntimeError {
        return RuntimeError("argument " + std::to_string(index) + " must be " + want + ", not " +
                            Value::KindName(v.kind()));
    };
    if constexpr (std::is_same_v<D, Value>) return v;
    else if constexpr (std::is_same_v<D, bool>) {
        if (!v.isBool()) throw fail("a bool");
        return v.AsBool();
    } else if constexpr (std::is_integral_v<D>) {
        if (!v.isInteger()) throw fail("an integer");
        return D(v.AsInteger());
    } else if constexpr (std::is_floating_point_v<D>) {
        if (v.isInteger()) return D(v.AsInteger());
        if (!v.isFloat()) throw fail("a number");
        return D(v.AsFloat());
    } else if constexpr (std::is_same_v<D, std::string>) {
        if (v.isNone()) return std::string();
        if (!v.isText()) throw fail("a text");
        return v.AsText();
    } else if constexpr (IsSharedPtr<D>::value) {
        using E = typename IsSharedPtr<D>::element;
        if (v.isNone()) return nullptr;
        if (!v.isObject() || !v.AsObject()->template As<E>()) throw fail("an object of the declared type");
        return std::shared_ptr<E>(v.AsObject()->object(), v.AsObject()->template As<E>());
    } else static_assert(sizeof(D) == 0, "this parameter type cannot be passed through the runtime");
}

template <class F, class... A, size_t... I>
Value Call(const F& f, const std::vector<Value>& args, std::index_sequence<I...>)
{
    if (args.size() != sizeof...(A))
        throw RuntimeError("expected " + std::to_string(sizeof...(A)) + " arguments, got " + std::to_string(args.size()));
    using R = std::invoke_result_t<F, std::decay_t<A>...>;
    if constexpr (std::is_void_v<R>) {
        f(FromValue<A>(args[I], I)...);
        return Value();
    } else {
        return ToValue(f(FromValue<A>(args[I], I)...));
    }
}

}  // namespace detail

// Declares one type's construction and public members.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeDecl& d) : m_d(d) {}

    TypeBuilder& Constructor()
    {
        static_assert(std::is_default_constructible_v<T>, "a public parameterless construction is needed");
        m_d.construct = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
        return *this;
    }

    template <class R, class... A>
    TypeBuilder& Method(std::string name, R (T::*fn)(A...)) { return AddInstance<R, A...>(std::move(name), fn); }
    template <class R, class... A>
    TypeBuilder& Method(std::string name, R (T::*fn)(A...) const) { return AddInstance<R, A...>(std::move(name), fn); }

    template <class R, class... A>
    TypeBuilder& StaticMethod(std::string name, R (*fn)(A...))
    {
        MethodDecl m;
        m.name = std::move(name);
        m.isStatic = true;
        m.parameterCount = int(sizeof...(A));
        m.invoke = [fn](const std::shared_ptr<void>&, const std::vector<Value>& args) {
            return detail::Call<R (*)(A...), A...>(fn, args, std::index_sequence_for<A...>{});
        };
        m_d.methods.push_back(std::move(m));
        return *this;
    }

    template <class R>
    TypeBuilder& StaticProperty(std::string name, R (*getter)())
    {
        m_d.staticProperties.push_back({std::move(name), [getter] { return detail::ToValue(getter()); }});
        return *this;
    }

private:
    template <class R, class... A, class Fn>
    TypeBuilder& AddInstance(std::string name, Fn fn)
    {
        MethodDecl m;
        m.name = std::move(name);
        m.parameterCount = int(sizeof...(A));
        m.invoke = [fn](const std::shared_ptr<void>& self, const std::vector<Value>& args) {
            T* obj = static_cast<T*>(self.get());
            auto bound = [obj, fn](std::decay_t<A>... a) -> R { return (obj->*fn)(std::move(a)...); };
            Value v = detail::Call<decltype(bound), A...>(bound, args, std::index_sequence_for<A...>{});
            if (v.isRoutine()) return Value::FromRoutine(detail::KeepAlive(self, v.TakeRoutine()));
            return v;
        };
        m_d.methods.push_back(std::move(m));
        return *this;
    }

    TypeDecl& m_d;
};

template <class T>
struct TypeRegistrar {
    TypeRegistrar(const char* fullName, void (*describe)(TypeBuilder<T>&))
    {
        TypeDecl d;
        d.fullName = fullName;
        d.cppType = &typeid(T);
        TypeBuilder<T> b(d);
        if (describe) describe(b);
        detail::LocalManifest().types.push_back(std::move(d));
    }
};

}  // namespace module
}  // namespace korel

#define KOREL_MODULE_CONCAT_(a, b) a##b
#define KOREL_MODULE_CONCAT(a, b) KOREL_MODULE_CONCAT_(a, b)

// Names the module and exports its manifest; exactly once per module.
#define KOREL_MODULE(SimpleName)                                                                   \
    extern "C" [[gnu::visibility("default"), gnu::used]] const ::korel::module::Manifest*        \
    korel_module_manifest()                                                                        \
    {                                                                                              \
        auto& m = ::korel::module::detail::LocalManifest();                                        \
        m.name = SimpleName;                                                                       \
        return &m;                                                                                 \
    }                                                                                              \
    static_assert(true, "")

// Declares a type of the module by its full name, with a function that declares its members.
#define KOREL_MODULE_TYPE(Type, FullName, ...)                                                     \
    static ::korel::module::TypeRegistrar<Type> KOREL_MODULE_CONCAT(s_korelModuleType_, __LINE__)( \
        FullName, __VA_ARGS__)
