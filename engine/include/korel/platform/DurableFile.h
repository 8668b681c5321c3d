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
    // Makes the destination another name of the source's file (a hard link) in the way Copy replaces it: a link
    // at a temporary name in the destination's folder, renamed over the destination, the folder flushed. Where
    // the file system refuses the link (another file system, no hard links) it copies instead. The twins share
    // their content from then on, so a writer of either must replace the file, never write it in place.
    static void LinkOrCopy(const std::string& source, const std::string& destination);
    // Writes `content` the way Copy writes a file: a temporary in the destination's folder, flushed, renamed over
    // the destination, the folder flushed.
    static void Write(const std::string& destination, const std::string& content);
    // Removes a file, if there is one, and flushes its folder, so that the removal too survives a power loss.
    static void Remove(const std::string& path);
    // Removes, under `folder` and its sub-folders, the temporary files that an interrupted Copy or Write left
    // behind (".<name>.tmp-XXXXXX"). Nothing else is touched; a missing folder is no error. Returns the number of
    // files removed. Only for folders that no other process is writing to at that moment.
    static int SweepStaleTemporaries(const std::string& folder);

    // Tests: called after each step ("temp-written", "temp-synced", "source-synced", "linked", "renamed",
    // "removed", "folder-synced") so that a test can end the process there.
    static void SetStepHook(std::function<void(const char* step)> hook);
};

}  // namespace korel
