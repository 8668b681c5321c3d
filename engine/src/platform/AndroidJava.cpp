/*
 * Emulates a small set of Android Java classes in C++, so that code written against the Java
 * bridge can find its activity, build a launch intent, restart or end the app. A fixed table maps
 * class names to methods and static fields held as callables; an AndroidJavaObject wraps either a
 * class from that table or a shared Instance and looks members up by name at each call. Calls
 * found in the table are recorded and then run. Restart and kill requests go to the app process
 * state, and quitting goes through the Engine.
 */
#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/platform/AndroidJava.h>
#include <korel/platform/Application.h>

#include <functional>
#include <map>

#include <unistd.h>

#include "platform/Internal.h"

namespace korel {

namespace java {

using Args = std::vector<Value>;

// One emulated class. Members are found by name alone, so a name has a single entry per map and
// cannot be overloaded; each callable checks its own arguments.
struct ClassDef {
    std::string name;
    std::map<std::string, std::function<Value(Instance&, const Args&)>> methods;
    std::map<std::string, std::function<Value(const Args&)>> staticMethods;
    std::map<std::string, std::function<Value()>> staticFields;
};

// An emulated Java object. It must be owned by a shared_ptr, because the flag setters return
// shared_from_this(); New takes care of that.
struct Instance : std::enable_shared_from_this<Instance> {
    // Points into the class table, which is never changed or freed after it is built, so the
    // pointer needs no owner.
    const ClassDef* cls = nullptr;
    std::string package;  // intent: the package it launches
    int32_t flags = 0;    // intent flags
};

namespace {

// Declared ahead because New needs it, while its definition needs the table that MakeClasses
// builds further down.
const ClassDef& Def(const std::string& name);

// Returns a reference into `args`, so the result must not outlive that vector. The type must match
// exactly: an int32_t is not converted to a string or the other way round.
template <class T>
const T& Arg(const Args& args, size_t i, const char* method)
{
    if (i >= args.size()) throw AndroidJavaException(std::string("java: ") + method + ": missing argument");
    if (auto* p = std::get_if<T>(&args[i])) return *p;
    throw AndroidJavaException(std::string("java: ") + method + ": argument of the wrong type");
}

// Stands in for Java's choice of overload by argument count: a call with the wrong number of
// arguments is reported as a missing method.
void Arity(const Args& args, size_t n, const char* method)
{
    if (args.size() != n) throw AndroidJavaException(std::string("java: no method ") + method + " with " + std::to_string(args.size()) + " arguments");
}

std::shared_ptr<Instance> New(const char* cls)
{
    auto i = std::make_shared<Instance>();
    i->cls = &Def(cls);
    return i;
}

// Created on first use and then shared, so repeated reads of currentActivity give the same object.
// The pointer is never deleted, which keeps it usable while other statics are being destroyed.
std::shared_ptr<Instance> Activity()
{
    static auto* activity = new std::shared_ptr<Instance>(New("android.app.Activity"));
    return *activity;
}

std::map<std::string, ClassDef> MakeClasses()
{
    std::map<std::string, ClassDef> m;
    // The name is copied before `d` is moved from, so the key does not depend on it. emplace keeps
    // the first entry if a name is added twice.
    auto add = [&](ClassDef d) { std::string n = d.name; m.emplace(n, std::move(d)); };

    ClassDef player{kPlayerJavaClass, {}, {}, {}};
    // The activity is made when the field is read, not here: making it needs the finished table,
    // which is still under construction at this point.
    player.staticFields["currentActivity"] = [] { return Value(Activity()); };
    add(std::move(player));

    ClassDef activity{"android.app.Activity", {}, {}, {}};
    activity.methods["getPackageManager"] = [](Instance&, const Args& a) {
        Arity(a, 0, "getPackageManager");
        return Value(New("android.content.pm.PackageManager"));
    };
    activity.methods["getPackageName"] = [](Instance&, const Args& a) {
        Arity(a, 0, "getPackageName");
        return Value(Application::identifier());
    };
    // Checks the intent in order: present, of the Intent class, and aimed at this app. It only
    // schedules the restart; the caller still has to end the app, through finish or killProcess.
    activity.methods["startActivity"] = [](Instance&, const Args& a) {
        Arity(a, 1, "startActivity");
        const auto& intent = Arg<std::shared_ptr<Instance>>(a, 0, "startActivity");
        if (!intent) throw AndroidJavaException("java: startActivity: the intent is null");
        if (intent->cls->name != "android.content.Intent") throw AndroidJavaException("java: startActivity: not an intent");
        if (intent->package != Application::identifier())
            throw AndroidJavaException("java: startActivity: no activity found for " + intent->package);
        const int32_t both = kIntentFlagActivityNewTask | kIntentFlagActivityClearTask;
        // Without a cleared task the running activity is only brought to the front.
        if ((intent->flags & both) == both) detail::ScheduleAppRestart();
        return Value();
    };
    activity.methods["finish"] = [](Instance&, const Args& a) {
        Arity(a, 0, "finish");
        Engine::RequestQuit(0);
        return Value();
    };
    add(std::move(activity));

    ClassDef pm{"android.content.pm.PackageManager", {}, {}, {}};
    pm.methods["getLaunchIntentForPackage"] = [](Instance&, const Args& a) {
        Arity(a, 1, "getLaunchIntentForPackage");
        const std::string& package = Arg<std::string>(a, 0, "getLaunchIntentForPackage");
        // Only the app itself is installed on this device.
        if (package != Application::identifier()) return Value();
        auto intent = New("android.content.Intent");
        intent->package = package;
        return Value(intent);
    };
    add(std::move(pm));

    ClassDef intent{"android.content.Intent", {}, {}, {}};
    // Replaces all flags, where addFlags keeps those already set. Both return the same intent, not
    // a copy, so calls can be chained.
    intent.methods["setFlags"] = [](Instance& self, const Args& a) {
        Arity(a, 1, "setFlags");
        self.flags = Arg<int32_t>(a, 0, "setFlags");
        return Value(self.shared_from_this());
    };
    intent.methods["addFlags"] = [](Instance& self, const Args& a) {
        Arity(a, 1, "addFlags");
        self.flags |= Arg<int32_t>(a, 0, "addFlags");
        return Value(self.shared_from_this());
    };
    intent.methods["getFlags"] = [](Instance& self, const Args& a) {
        Arity(a, 0, "getFlags");
        return Value(self.flags);
    };
    intent.methods["getPackage"] = [](Instance& self, const Args& a) {
        Arity(a, 0, "getPackage");
        return Value(self.package);
    };
    add(std::move(intent));

    ClassDef process{"android.os.Process", {}, {}, {}};
    process.staticMethods["myPid"] = [](const Args& a) {
        Arity(a, 0, "myPid");
        return Value(int32_t(::getpid()));
    };
    process.staticMethods["killProcess"] = [](const Args& a) {
        Arity(a, 1, "killProcess");
        int32_t pid = Arg<int32_t>(a, 0, "killProcess");
        // An app may only end itself; other ids are ignored as on a device.
        if (pid == int32_t(::getpid()))
            detail::KillApp();
        else
            Log::Warning("java: killProcess(" + std::to_string(pid) + ") ignored: not this process");
        return Value();
    };
    add(std::move(process));
    return m;
}

// Built once, on the first lookup. Map nodes do not move and the table is never destroyed, so
// ClassDef pointers taken from it stay valid for the rest of the process.
const std::map<std::string, ClassDef>& Classes()
{
    static auto* classes = new std::map<std::string, ClassDef>(MakeClasses());
    return *classes;
}

const ClassDef& Def(const std::string& name)
{
    auto it = Classes().find(name);
    if (it == Classes().end()) throw AndroidJavaException("java: ClassNotFoundException: " + name);
    return it->second;
}

// Counts wrappers that hold something, not Instances: two wrappers made from one Instance count as
// two. A plain int, so concurrent changes need outside locking.
int& LiveRefs()
{
    static int n = 0;
    return n;
}

}  // namespace
}  // namespace java

AndroidJavaObject::AndroidJavaObject(const java::ClassDef* cls) : m_class(cls)
{
    if (m_class) ++java::LiveRefs();
}

AndroidJavaObject::AndroidJavaObject(std::shared_ptr<java::Instance> ref) : m_ref(std::move(ref))
{
    if (m_ref) ++java::LiveRefs();
}

// Gives up its own reference first, then takes over the other's. The count for the moved reference
// travels with it, so it is neither raised here nor lowered for `o`, which ends up empty.
AndroidJavaObject& AndroidJavaObject::operator=(AndroidJavaObject&& o) noexcept
{
    if (this != &o) {
        Dispose();
        m_ref = std::move(o.m_ref);
        m_class = std::exchange(o.m_class, nullptr);
    }
    return *this;
}

void AndroidJavaObject::Dispose()
{
    // Must come before the members are cleared, while the object can still tell whether it was
    // counted.
    if (!isNull()) --java::LiveRefs();
    m_ref.reset();
    m_class = nullptr;
}

std::string AndroidJavaObject::GetClassName() const
{
    if (m_ref) return m_ref->cls->name;
    // A wrapper around a class, rather than an object, is itself a Class object in Java terms.
    if (m_class) return "java.lang.Class";
    throw AndroidJavaException("java: NullPointerException");
}

int AndroidJavaObject::LiveReferences() { return java::LiveRefs(); }

// Needs an object; a wrapper that holds just a class fails as null. The call is recorded once the
// method is found but before it runs, so a call that then throws over its arguments is in the
// record too.
java::Value AndroidJavaObject::InvokeInstance(const std::string& method, std::vector<java::Value> args)
{
    if (!m_ref) throw AndroidJavaException("java: NullPointerException calling " + method);
    auto it = m_ref->cls->methods.find(method);
    if (it == m_ref->cls->methods.end())
        throw AndroidJavaException("java: NoSuchMethodError: " + m_ref->cls->name + "." + method);
    detail::RecordJavaCall(m_ref->cls->name, method);
    return it->second(*m_ref, args);
}

java::Value AndroidJavaObject::InvokeStatic(const std::string& method, std::vector<java::Value> args)
{
    // A class wrapper uses its class directly, an object wrapper the class of its object.
    // ReadStatic resolves its target the same way.
    const java::ClassDef* cls = m_class ? m_class : (m_ref ? m_ref->cls : nullptr);
    if (!cls) throw AndroidJavaException("java: NullPointerException calling " + method);
    auto it = cls->staticMethods.find(method);
    if (it == cls->staticMethods.end()) throw AndroidJavaException("java: NoSuchMethodError: " + cls->name + "." + method);
    detail::RecordJavaCall(cls->name, method);
    return it->second(args);
}

java::Value AndroidJavaObject::ReadStatic(const std::string& field)
{
    const java::ClassDef* cls = m_class ? m_class : (m_ref ? m_ref->cls : nullptr);
    if (!cls) throw AndroidJavaException("java: NullPointerException reading " + field);
    auto it = cls->staticFields.find(field);
    if (it == cls->staticFields.end()) throw AndroidJavaException("java: NoSuchFieldError: " + cls->name + "." + field);
    detail::RecordJavaCall(cls->name, field);
    return it->second();
}

bool AndroidJavaAvailable() { return Application::platform() == RuntimePlatform::Android; }

namespace {
// Tests the platform before the name, so off Android even an unknown class reports the missing
// bridge. It runs while the base constructor's argument is evaluated, so a failure throws before
// any reference is counted.
const java::ClassDef* FindClass(const std::string& name)
{
    if (!AndroidJavaAvailable())
        throw AndroidJavaException("java: the Java bridge is only available on Android");
    return &java::Def(name);
}
}  // namespace

AndroidJavaClass::AndroidJavaClass(const std::string& className) : AndroidJavaObject(FindClass(className)) {}

}  // namespace korel
