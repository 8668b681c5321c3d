#pragma once
#include <korel/routine/Routine.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <variant>

namespace korel {

class Type;
namespace module {
struct TypeDecl;
}

// An object created from a type of a code module. Shared: every value that holds it keeps it alive.
class Instance {
public:
    Instance(const module::TypeDecl* decl, std::shared_ptr<void> object) : m_decl(decl), m_object(std::move(object)) {}
    // The reflection type, or none when its module is not loaded through the runtime.
    const Type* type() const;
    const module::TypeDecl* decl() const { return m_decl; }
    const std::shared_ptr<void>& object() const { return m_object; }
    // The native object when it is a T, else none.
    template <class T>
    T* As() const
    {
        const std::type_info* t = cppType();
        return t && *t == typeid(T) ? static_cast<T*>(m_object.get()) : nullptr;
    }
    const std::type_info* cppType() const;

private:
    const module::TypeDecl* m_decl;
    std::shared_ptr<void> m_object;
};

// What an invocation gives back.
class Value {
public:
    enum class Kind { None, Bool, Integer, Float, Text, Routine, Object };

    Value() = default;
    static Value Bool(bool v) { return Value(Store(std::in_place_index<1>, v)); }
    static Value Integer(int64_t v) { return Value(Store(std::in_place_index<2>, v)); }
    static Value Float(double v) { return Value(Store(std::in_place_index<3>, v)); }
    static Value Text(std::string v) { return Value(Store(std::in_place_index<4>, std::move(v))); }
    static Value FromRoutine(korel::Routine r)
    {
        return Value(Store(std::in_place_index<5>, std::make_shared<korel::Routine>(std::move(r))));
    }
    static Value Object(std::shared_ptr<Instance> o)
    {
        if (!o) return Value();
        return Value(Store(std::in_place_index<6>, std::move(o)));
    }

    Kind kind() const { return Kind(m_v.index()); }
    bool isNone() const { return kind() == Kind::None; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isFloat() const { return kind() == Kind::Float; }
    bool isText() const { return kind() == Kind::Text; }
    bool isRoutine() const { return kind() == Kind::Routine; }
    bool isObject() const { return kind() == Kind::Object; }

    // Each accessor throws std::bad_variant_access when the value is of another kind.
    bool AsBool() const { return std::get<1>(m_v); }
    int64_t AsInteger() const { return std::get<2>(m_v); }
    double AsFloat() const { return std::get<3>(m_v); }
    const std::string& AsText() const { return std::get<4>(m_v); }
    const std::shared_ptr<Instance>& AsObject() const { return std::get<6>(m_v); }
    // True only for the boolean true.
    bool IsTrue() const { return isBool() && AsBool(); }
    // Moves the routine out (shared by every copy of this value); an empty routine for any other kind.
    korel::Routine TakeRoutine() const
    {
        if (!isRoutine()) return korel::Routine();
        return std::move(*std::get<5>(m_v));
    }

    static const char* KindName(Kind k);

private:
    using Store = std::variant<std::monostate, bool, int64_t, double, std::string, std::shared_ptr<korel::Routine>,
                               std::shared_ptr<Instance>>;
    explicit Value(Store v) : m_v(std::move(v)) {}
    Store m_v;
};

}  // namespace korel
