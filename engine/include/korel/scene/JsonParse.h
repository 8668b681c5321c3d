#pragma once
// The one way the engine and the game read a JSON text that comes from outside (scene, settings, sprite, profile,
// version, patch and map files). The JSON library's own parser is iterative, but its values are copied, compared
// and written out recursively, so a text may nest no deeper than kJsonMaxDepth arrays and objects; a deeper one is
// a parse error like any other malformed text.
#include <cstddef>
#include <istream>
#include <limits>
#include <string>
#include <string_view>
#include <cstdint>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace korel {

inline constexpr size_t kJsonMaxDepth = 256;

// Throws nlohmann::json::parse_error for a malformed or too deeply nested text, and the library's out_of_range
// error for a number beyond the range of a double (such as 1e400): catch nlohmann::json::exception.
nlohmann::json ParseJson(std::string_view text);
// Reads the whole stream, then parses it as above.
nlohmann::json ParseJson(std::istream& in);
// The same text through the library's event interface (nlohmann::json_sax), for readers that build their own
// structures. Returns what the library's sax_parse returns.
bool ParseJsonEvents(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax);

// Throws nlohmann::json::parse_error when the text nests arrays and objects deeper than kJsonMaxDepth.
void CheckJsonDepth(std::string_view text);

// A JSON number as an integer of type T, checked to fit first: the library converts with a plain cast, which is
// undefined for a fractional number outside T's range. A fractional number is cut towards zero and a boolean
// gives 0 or 1, as the library does. Throws nlohmann::json::type_error for a value that is not a number and nlohmann::json::out_of_range for one
// that does not fit.
namespace detail {
[[noreturn]] void ThrowJsonOutOfRange(const nlohmann::json& j, const char* type);
[[noreturn]] void ThrowJsonNotANumber(const nlohmann::json& j);
}  // namespace detail

template <class T>
T JsonInteger(const nlohmann::json& j)
{
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using L = std::numeric_limits<T>;
    const char* type = std::is_signed_v<T> ? "a signed integer" : "an unsigned integer";
    if (j.is_number_unsigned()) {
        auto v = j.get<uint64_t>();
        if (v > uint64_t(L::max())) detail::ThrowJsonOutOfRange(j, type);
        return T(v);
    }
    if (j.is_number_integer()) {
        auto v = j.get<int64_t>();
        if ((std::is_unsigned_v<T> && v < 0) || (std::is_signed_v<T> && v < int64_t(L::min())) ||
            (v > 0 && uint64_t(v) > uint64_t(L::max())))
            detail::ThrowJsonOutOfRange(j, type);
        return T(v);
    }
    if (j.is_number_float()) {
        double v = j.get<double>();
        // min and max + 1 are zero or powers of two, exact as doubles.
        const bool aboveMin = std::is_signed_v<T> ? v >= double(L::min()) : v > -1.0;
        if (!(aboveMin && v < double(L::max()) + 1.0)) detail::ThrowJsonOutOfRange(j, type);
        return T(v);
    }
    if (j.is_boolean()) return T(j.get<bool>());
    detail::ThrowJsonNotANumber(j);
}

// A JSON number as a float, checked to fit (a finite double beyond the float range has no float value).
float JsonFloat(const nlohmann::json& j);

}  // namespace korel
