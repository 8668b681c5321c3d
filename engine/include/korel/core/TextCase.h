#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace korel {

// Lower-casing of UTF-8 text, code point by code point (simple case mapping). Invalid UTF-8 bytes pass through.
// Invariant: the same on every device.
std::string ToLowerInvariant(std::string_view text);
// By a culture's rules ("tr-TR", "az-Latn-AZ": 'I' becomes dotless 'ı'; otherwise the invariant mapping).
// The device's own culture: ToLowerCurrentCulture in korel/platform/Application.h.
std::string ToLowerCulture(std::string_view text, std::string_view culture);

// ASCII letter case only, byte by byte, whatever the device's language: digests, URL schemes, culture names, paths
// and archive entry names are compared this way. Other bytes (UTF-8 included) compare as they are.
constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
inline std::string AsciiToLower(std::string s)
{
    for (char& c : s) c = AsciiToLower(c);
    return s;
}
constexpr bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    return true;
}
constexpr bool AsciiStartsWithIgnoreCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && AsciiEqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace korel
