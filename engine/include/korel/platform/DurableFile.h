#pragma once
#include <functional>
#include <string>

namespace korel {

// File replacement that survives a kill or a power loss at any moment: the destination holds either its old or
// its new content, never a torn file. Errors are thrown as std::filesystem::filesystem_error.
class DurableFile {
public:
    // Flushes the source to disk, renames it over the destination and flushes the destination's folder. Across
    // file systems it falls back to Copy and then removes the source.
    static void Move(const std::string& source, const std::string& destination);
    // Writes a temporary file in the destination's folder, flushes it, renames it over the destination and
    // flushes the folder. The source is left as it is.
    static void Copy(const std::string& source, const std::string& destination);

    // Tests: called after each step ("temp-written", "temp-synced", "source-synced", "renamed", "folder-synced")
    // so that a test can end the process there.
    static void SetStepHook(std::function<void(const char* step)> hook);
};

}  // namespace korel
