/*
 * Loads shared libraries by bare name and finds functions in them. GetExport goes through Load,
 * which keeps each handle in a table guarded by a mutex, so a library is opened once and reused.
 */
#include <korel/platform/Application.h>
#include <korel/platform/NativeLibrary.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include <dlfcn.h>

namespace korel {

namespace {
struct Loaded {
    std::mutex mutex;
    std::map<std::string, void*> handles;  // never closed: entries handed out stay valid for the process
};
Loaded& L()
{
    static auto* s = new Loaded();
    return *s;
}
std::atomic<uint64_t> s_lookups{0};

std::string LoaderError()
{
    // dlerror clears the message when it is read and may return null, so it is called once and its
    // result is tested.
    const char* e = dlerror();
    return e ? e : "unknown error";
}
}  // namespace

void* NativeLibrary::Load(const std::string& name)
{
    auto& l = L();
    // Held during the load as well, so two threads asking for the same name do not both open it.
    std::lock_guard lock(l.mutex);
    if (auto it = l.handles.find(name); it != l.handles.end()) return it->second;
    const std::string file = "lib" + name + ".so";
    void* handle = nullptr;
    std::string error;
    std::error_code ec;
    const std::string& folder = Application::nativePluginsPath();
    std::filesystem::path inPackage = std::filesystem::path(folder) / file;
    if (!folder.empty() && std::filesystem::exists(inPackage, ec)) {
        // A library that the package ships but that does not load is reported as it is, not replaced by a
        // system library of the same name.
        handle = dlopen(inPackage.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) error = LoaderError();
    } else {
        handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) error = LoaderError();
    }
    // Failures are not stored, so the next call with this name tries again.
    if (!handle) throw DllNotFoundException("Unable to load DLL '" + name + "': " + error);
    l.handles.emplace(name, handle);
    return handle;
}

void* NativeLibrary::GetExport(const std::string& name, const std::string& entry)
{
    void* handle = Load(name);
    // Counted before the search: a missing entry point is included, a library that failed to load
    // is not.
    s_lookups.fetch_add(1, std::memory_order_relaxed);
    // Discards any older message, so the error read below belongs to this dlsym.
    dlerror();
    void* address = dlsym(handle, entry.c_str());
    if (!address) {
        std::string error = LoaderError();
        throw EntryPointNotFoundException("Unable to find an entry point named '" + entry + "' in DLL '" + name +
                                          "': " + error);
    }
    return address;
}

uint64_t NativeLibrary::lookupCount() { return s_lookups.load(std::memory_order_relaxed); }

}  // namespace korel
