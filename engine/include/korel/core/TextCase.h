#pragma once
#include <string>
#include <string_view>

namespace korel {

// Lower-casing of UTF-8 text, code point by code point (simple case mapping). Invalid UTF-8 bytes pass through.
// Invariant: the same on every device.
std::string ToLowerInvariant(std::string_view text);
// By a culture's rules ("tr-TR", "az-Latn-AZ": 'I' becomes dotless 'ı'; otherwise the invariant mapping).
std::string ToLowerCulture(std::string_view text, std::string_view culture);
// By the device's current language setting (Application::systemLanguage()).
std::string ToLowerCurrentCulture(std::string_view text);

}  // namespace korel
