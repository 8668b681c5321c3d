#pragma once
// What every harness shares: an engine on a virtual clock in a scratch package, and a way to run routines.
#include <korel/routine/Routine.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korel::fuzz {

// A scratch package for the process, made on first use under the system's temporary folder and removed at exit:
// streaming assets with their "dataroot", a persistent folder and a resources folder. The log stays off the
// console unless KOREL_FUZZ_LOG is set, so that a run prints only libFuzzer's own lines.
struct Workspace {
    std::filesystem::path root, streaming, dataroot, persistent, resources;
};
const Workspace& Setup();

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);
void WriteFile(const std::filesystem::path& path, const std::string& text);

// Runs a routine on a component of its own until it ends; a routine still running after `maxFrames` frames is a
// hang, reported as a crash.
void Run(Routine routine, int maxFrames = 600);

// Destroys what an input made (objects, routines, loaded resources and scenes) and returns the engine to the
// state Setup gives it; the folders stay.
void Reset();

}  // namespace korel::fuzz
