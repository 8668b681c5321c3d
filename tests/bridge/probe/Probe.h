#pragma once
// What a stand-in native library saw on its last call, read by the bridge tests through "Probe_Last".
#include <cstdint>

struct ProbeCall {
    char entry[32];
    int calls;           // calls of any entry so far
    uint64_t args[8];    // every argument as it arrived: integers widened, pointers as addresses
    char text[64];       // the text argument's contents, when it had one
};

// Results the stand-ins return, to show that the bridge hands them back unchanged.
inline constexpr int32_t kProbeInt = -123456789;
inline constexpr uint32_t kProbeCid = 0xFFFFFFF0u;
inline constexpr uintptr_t kProbePointer = 0x7F00DEADBEEFull;
