#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/runtime/Metadata.h>
#include <korel/runtime/Reflection.h>
#include <korel/runtime/Signature.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <map>

namespace korel {

struct RuntimeState {
    std::vector<std::unique_ptr<Assembly>> assemblies;
    std::map<const module::TypeDecl*, const Type*> byDecl;
    // Modules loaded before the last engine reset: their code stays mapped, but look-ups no longer see them.
    std::vector<std::unique_ptr<Assembly>> forgotten;

    static RuntimeState& Get()
    {
        static auto* s = [] {
            auto* st = new RuntimeState();
            for (const auto& file : SupplementaryMetadata::HostModules()) {
                std::string simple = file.size() > 4 && file.ends_with(".dll") ? file.substr(0, file.size() - 4) : file;
                st->assemblies.push_back(std::unique_ptr<Assembly>(new Assembly(simple, true)));
            }
            return st;
        }();
        return *s;
    }

    Assembly* Add(const module::Manifest& m)
    {
        auto a = std::unique_ptr<Assembly>(new Assembly(m.name, false));
        for (const auto& d : m.types) {
            auto t = std::unique_ptr<Type>(new Type(a.get(), &d));
            byDecl[&d] = t.get();
            a->m_types.push_back(std::move(t));
        }
        assemblies.push_back(std::move(a));
        return assemblies.back().get();
    }
};

namespace {
// Every load gets a library of its own (see OpenFromMemory), so a module loaded again after a reset starts
// with fresh statics, as in a fresh process.
const EngineReset s_reset([] {
    auto& s = RuntimeState::Get();
    auto firstLoaded = std::stable_partition(s.assemblies.begin(), s.assemblies.end(),
                                             [](const std::unique_ptr<Assembly>& a) { return a->isHostModule(); });
    std::move(firstLoaded, s.assemblies.end(), std::back_inserter(s.forgotten));
    s.assemblies.erase(firstLoaded, s.assemblies.end());
});

void Refuse(const std::string& why) { Log::Error("[Runtime] Code module not loaded: " + why); }

// The loaded library is found by its path, so its in-memory file stays open for the life of the process and
// no later module can get the same path.
void* OpenFromMemory(std::span<const uint8_t> code, std::string& error)
{
    int fd = memfd_create("korel-module", MFD_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot create an in-memory file: ") + std::strerror(errno);
        return nullptr;
    }
    size_t done = 0;
    while (done < code.size()) {
        ssize_t n = write(fd, code.data() + done, code.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::string("cannot write the in-memory file: ") + std::strerror(errno);
            close(fd);
            return nullptr;
        }
        done += size_t(n);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* e = dlerror();
        error = std::string("the dynamic loader refused it: ") + (e ? e : "unknown error");
        close(fd);
    }
    return handle;
}
}  // namespace

// --- Instance, Value -------------------------------------------------------------------------------------------

const Type* Instance::type() const { return Type::ForDecl(m_decl); }
const std::type_info* Instance::cppType() const { return m_decl ? m_decl->cppType : nullptr; }

const char* Value::KindName(Kind k)
{
    switch (k) {
    case Kind::None: return "none";
    case Kind::Bool: return "bool";
    case Kind::Integer: return "integer";
    case Kind::Float: return "float";
    case Kind::Text: return "text";
    case Kind::Routine: return "routine";
    case Kind::Object: return "object";
    }
    return "?";
}

// --- Members ---------------------------------------------------------------------------------------------------

const std::string& MethodInfo::name() const { return m_decl->name; }
bool MethodInfo::isStatic() const { return m_decl->isStatic; }
int MethodInfo::parameterCount() const { return m_decl->parameterCount; }

Value MethodInfo::Invoke(const std::shared_ptr<Instance>& target, const std::vector<Value>& args) const
{
    static const std::shared_ptr<void> noTarget;
    if (m_decl->isStatic) return m_decl->invoke(noTarget, args);
    if (!target || !target->object())
        throw RuntimeError("the instance method " + m_type->FullName() + "." + name() + " needs a target");
    if (target->decl() != m_type->m_decl)
        throw RuntimeError("the target of " + m_type->FullName() + "." + name() + " is an object of another type");
    return m_decl->invoke(target->object(), args);
}

const std::string& PropertyInfo::name() const { return m_decl->name; }
Value PropertyInfo::GetValue() const { return m_decl->get(); }

// --- Type ------------------------------------------------------------------------------------------------------

Type::Type(Assembly* assembly, const module::TypeDecl* decl) : m_assembly(assembly), m_decl(decl)
{
    for (const auto& m : decl->methods) m_methods.push_back(MethodInfo(this, &m));
    for (const auto& p : decl->staticProperties) m_properties.push_back(PropertyInfo(this, &p));
}

const std::string& Type::FullName() const { return m_decl->fullName; }

std::string Type::Name() const
{
    auto dot = FullName().rfind('.');
    return dot == std::string::npos ? FullName() : FullName().substr(dot + 1);
}

std::string Type::Namespace() const
{
    auto dot = FullName().rfind('.');
    return dot == std::string::npos ? std::string() : FullName().substr(0, dot);
}

std::string Type::AssemblyQualifiedName() const { return FullName() + ", " + m_assembly->GetName(); }

std::vector<const MethodInfo*> Type::GetMethods(BindingFlags flags) const
{
    std::vector<const MethodInfo*> out;
    if (!HasFlag(flags, BindingFlags::Public)) return out;
    for (const auto& m : m_methods)
        if (HasFlag(flags, m.isStatic() ? BindingFlags::Static : BindingFlags::Instance)) out.push_back(&m);
    return out;
}

const MethodInfo* Type::GetMethod(std::string_view name, BindingFlags flags) const
{
    const MethodInfo* found = nullptr;
    for (const MethodInfo* m : GetMethods(flags)) {
        if (m->name() != name) continue;
        if (found) throw AmbiguousMatchError("more than one method " + FullName() + "." + std::string(name));
        found = m;
    }
    return found;
}

const PropertyInfo* Type::GetProperty(std::string_view name, BindingFlags flags) const
{
    if (!HasFlag(flags, BindingFlags::Public) || !HasFlag(flags, BindingFlags::Static)) return nullptr;
    const PropertyInfo* found = nullptr;
    for (const auto& p : m_properties) {
        if (p.name() != name) continue;
        if (found) throw AmbiguousMatchError("more than one property " + FullName() + "." + std::string(name));
        found = &p;
    }
    return found;
}

bool Type::HasPublicParameterlessConstruction() const { return bool(m_decl->construct); }

std::shared_ptr<Instance> Type::CreateInstance() const
{
    if (!m_decl->construct) throw RuntimeError("the type " + FullName() + " has no public parameterless construction");
    return std::make_shared<Instance>(m_decl, m_decl->construct());
}

const Type* Type::GetType(std::string_view name)
{
    auto trim = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    };
    std::string_view typeName = name, moduleName;
    if (auto comma = name.find(','); comma != std::string_view::npos) {
        typeName = name.substr(0, comma);
        moduleName = name.substr(comma + 1);
        if (auto next = moduleName.find(','); next != std::string_view::npos) moduleName = moduleName.substr(0, next);
        moduleName = trim(moduleName);
        if (moduleName.empty()) return nullptr;
    }
    typeName = trim(typeName);
    for (const auto& a : RuntimeState::Get().assemblies) {
        if (!moduleName.empty() && a->GetName() != moduleName) continue;
        if (const Type* t = a->GetType(typeName)) return t;
    }
    return nullptr;
}

const Type* Type::ForDecl(const module::TypeDecl* decl)
{
    auto& m = RuntimeState::Get().byDecl;
    auto it = m.find(decl);
    return it == m.end() ? nullptr : it->second;
}

// --- Assembly --------------------------------------------------------------------------------------------------

const Type* Assembly::GetType(std::string_view fullName) const
{
    for (const auto& t : m_types)
        if (t->FullName() == fullName) return t.get();
    return nullptr;
}

std::vector<const Type*> Assembly::GetTypes() const
{
    std::vector<const Type*> out;
    for (const auto& t : m_types) out.push_back(t.get());
    return out;
}

std::vector<Assembly*> Assembly::GetLoaded()
{
    std::vector<Assembly*> out;
    for (const auto& a : RuntimeState::Get().assemblies) out.push_back(a.get());
    return out;
}

Assembly* Assembly::Load(std::string_view image)
{
    return Load(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
}

Assembly* Assembly::Load(std::span<const uint8_t> image)
{
    RuntimeState& state = RuntimeState::Get();
    std::span<const uint8_t> code;
    auto check = ModuleSignature::Verify(image, ModuleSignature::TrustedKeys(), &code);
    if (check != ModuleSignature::Check::Trusted) {
        Refuse(ModuleSignature::Describe(check) + std::string(" (") + std::to_string(image.size()) + " bytes)");
        return nullptr;
    }
    static const uint8_t elf[4] = {0x7f, 'E', 'L', 'F'};
    if (code.size() < 64 || std::memcmp(code.data(), elf, 4) != 0) {
        Refuse("the bytes are not a code module (" + std::to_string(code.size()) + " bytes without an ELF header)");
        return nullptr;
    }
    std::string error;
    void* handle = OpenFromMemory(code, error);
    if (!handle) {
        Refuse(error);
        return nullptr;
    }
    auto entry = reinterpret_cast<module::EntryPoint>(dlsym(handle, module::kEntryPoint));
    if (!entry) {
        Refuse(std::string("the library exports no \"") + module::kEntryPoint + "\"");
        return nullptr;
    }
    const module::Manifest* manifest = nullptr;
    try {
        manifest = entry();
    } catch (const std::exception& e) {
        Refuse(std::string("its manifest failed: ") + e.what());
        return nullptr;
    }
    if (!manifest || manifest->abiVersion != module::kAbiVersion) {
        Refuse("its manifest is missing or of another version");
        return nullptr;
    }
    if (manifest->name.empty()) {
        Refuse("its manifest names no module");
        return nullptr;
    }
    return state.Add(*manifest);
}

}  // namespace korel
