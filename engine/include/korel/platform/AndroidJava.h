#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korel {

// The Android Java bridge stand-in: a few Java classes of the device, reached by name as on Android. Calls on
// an unknown class, method or field, on a null object, or with arguments of the wrong kind raise
// AndroidJavaException. Only a package whose platform is Android has the bridge.
//
// Classes: the player class (kPlayerJavaClass) with the static field "currentActivity"; the activity with
// "getPackageManager", "getPackageName", "startActivity" and "finish"; the package manager with
// "getLaunchIntentForPackage"; the intent with "setFlags", "addFlags", "getFlags" and "getPackage";
// "android.os.Process" with the static "myPid" and "killProcess".
// Starting the app's own launch intent with the new-task and clear-task flags schedules a restart of the app,
// "finish" ends the frame loop and "killProcess" of the own id ends the process (see AppProcess).
class AndroidJavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether this process has the Java bridge at all (an Android package); elsewhere every class look-up raises.
bool AndroidJavaAvailable();

inline constexpr const char* kPlayerJavaClass = "com.korel.player.KorelPlayer";
inline constexpr int32_t kIntentFlagActivityNewTask = 0x10000000;
inline constexpr int32_t kIntentFlagActivityClearTask = 0x00008000;

namespace java {
struct Instance;
struct ClassDef;
using Value = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::shared_ptr<Instance>>;
}  // namespace java

// A reference to a Java object, released when the handle goes (or on Dispose). Empty for Java's null.
class AndroidJavaObject {
public:
    AndroidJavaObject() = default;
    ~AndroidJavaObject() { Dispose(); }
    AndroidJavaObject(AndroidJavaObject&& o) noexcept : m_ref(std::move(o.m_ref)), m_class(std::exchange(o.m_class, nullptr)) {}
    AndroidJavaObject& operator=(AndroidJavaObject&& o) noexcept;
    AndroidJavaObject(const AndroidJavaObject&) = delete;
    AndroidJavaObject& operator=(const AndroidJavaObject&) = delete;

    bool isNull() const { return !m_ref && !m_class; }
    void Dispose();
    // The Java class name of the object.
    std::string GetClassName() const;

    template <class R = void, class... A>
    R Call(const std::string& method, A&&... args)
    {
        return Convert<R>(InvokeInstance(method, {ToValue(std::forward<A>(args))...}), method);
    }
    template <class R = void, class... A>
    R CallStatic(const std::string& method, A&&... args)
    {
        return Convert<R>(InvokeStatic(method, {ToValue(std::forward<A>(args))...}), method);
    }
    template <class R>
    R GetStatic(const std::string& field)
    {
        return Convert<R>(ReadStatic(field), field);
    }

    // References held by live handles, for tests that check every handle was released.
    static int LiveReferences();

protected:
    explicit AndroidJavaObject(const java::ClassDef* cls);
    explicit AndroidJavaObject(std::shared_ptr<java::Instance> ref);

private:
    static java::Value ToValue(bool v) { return v; }
    static java::Value ToValue(int32_t v) { return v; }
    static java::Value ToValue(int64_t v) { return v; }
    static java::Value ToValue(double v) { return v; }
    static java::Value ToValue(const char* v) { return std::string(v); }
    static java::Value ToValue(std::string v) { return v; }
    static java::Value ToValue(const AndroidJavaObject& v) { return v.m_ref; }
    static java::Value ToValue(std::nullptr_t) { return std::monostate{}; }

    template <class R>
    static R Convert(java::Value v, const std::string& member)
    {
        if constexpr (std::is_void_v<R>) {
            (void)v;
            (void)member;
        } else if constexpr (std::is_same_v<R, AndroidJavaObject>) {
            if (std::holds_alternative<std::monostate>(v)) return AndroidJavaObject();
            if (auto* p = std::get_if<std::shared_ptr<java::Instance>>(&v)) return AndroidJavaObject(*p);
            throw AndroidJavaException("java: " + member + " does not return an object");
        } else {
            if (auto* p = std::get_if<R>(&v)) return *p;
            throw AndroidJavaException("java: " + member + " returns another type");
        }
    }

    java::Value InvokeInstance(const std::string& method, std::vector<java::Value> args);
    java::Value InvokeStatic(const std::string& method, std::vector<java::Value> args);
    java::Value ReadStatic(const std::string& field);

    friend class AndroidJavaClass;
    std::shared_ptr<java::Instance> m_ref;  // an object
    const java::ClassDef* m_class = nullptr;  // a class (AndroidJavaClass)
};

// A reference to a Java class, for its static members.
class AndroidJavaClass : public AndroidJavaObject {
public:
    explicit AndroidJavaClass(const std::string& className);
};

}  // namespace korel
