#pragma once
// How "patch.json" maps onto the patch records: by member name, exactly; a missing member leaves its field empty;
// null is accepted for the string members and for "files" but not for "p" or "size"; a member of another kind, an
// out-of-range integer or a top level that is not an object fails the whole mapping.
#include "Launch/LoadDll.h"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

// The mapping failed; the message names the member.
class LaunchPatchMappingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void from_json(const nlohmann::json& j, LoadDll::LaunchPatchFile& file);
void from_json(const nlohmann::json& j, LoadDll::LaunchPatchVersion& version);

// Parses a patch text and maps it; raises an error of the JSON library (nlohmann::json::exception) or
// LaunchPatchMappingError.
LoadDll::LaunchPatchVersion ParseLaunchPatchVersion(const std::string& text);
