#pragma once
// Reading a file map's text: one JSON object of logical paths to mapped names.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The members whose values are strings, in text order, read in one pass (maps run to a hundred thousand entries).
// A member named twice keeps its first place and takes its last value; a member whose value is not a string is
// outside the format and left out. No value for the JSON null. Throws nlohmann::json::exception for a text that
// does not parse and std::runtime_error for one whose value is not an object.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseFileMapText(std::string_view text);
