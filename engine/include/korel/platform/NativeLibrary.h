#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace korel {

// A native library that could not be loaded; the message names it and carries the dynamic loader's own text.
class DllNotFoundException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A loaded library without the entry asked for; the message names both and carries the loader's text.
class EntryPointNotFoundException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Native libraries by name. "name" resolves to "lib" + name + ".so" in the package's native plugin folder
// (Application::nativePluginsPath()), else through the system loader's own search. A library that loaded stays
// loaded for the life of the process, and later loads of the same name return it; a failed load is not
// remembered, so a library put in place afterwards loads on the next try.
class NativeLibrary {
public:
    // The library's handle; throws DllNotFoundException.
    static void* Load(const std::string& name);
    // The address of `entry` in library `name`, loading it first; throws DllNotFoundException or
    // EntryPointNotFoundException.
    static void* GetExport(const std::string& name, const std::string& entry);
    // Entry look-ups made so far in this process, successful or not.
    static uint64_t lookupCount();
};

}  // namespace korel
