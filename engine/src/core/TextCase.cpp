/*
 * Lower-cases UTF-8 text one code point at a time, either the same way for every culture or with
 * the Turkic rule for the letter i. Lower decodes and encodes for both and takes the mapping as a
 * parameter.
 */
#include <korel/core/TextCase.h>

#include <utf8proc.h>

namespace korel {

namespace {

template <class Map>
std::string Lower(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size());
    auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {  // not UTF-8: keep the byte
            out.push_back(char(*p));
            ++p;
            --left;
            continue;
        }
        utf8proc_uint8_t buf[4];
        utf8proc_ssize_t w = utf8proc_encode_char(map(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), size_t(w));
        // Advances by the bytes read, not those written: in Turkish the one-byte 'I' becomes a
        // two-byte letter.
        p += n;
        left -= n;
    }
    return out;
}

// Compares only the language part, so 'tr-TR' and 'TR_tr' both match; without a separator the
// whole string is compared.
bool IsTurkic(std::string_view culture)
{
    auto lang = culture.substr(0, culture.find_first_of("-_"));
    return AsciiEqualsIgnoreCase(lang, "tr") || AsciiEqualsIgnoreCase(lang, "az");
}

}  // namespace

std::string ToLowerInvariant(std::string_view text)
{
    return Lower(text, [](utf8proc_int32_t c) { return utf8proc_tolower(c); });
}

std::string ToLowerCulture(std::string_view text, std::string_view culture)
{
    if (!IsTurkic(culture)) return ToLowerInvariant(text);
    return Lower(text, [](utf8proc_int32_t c) -> utf8proc_int32_t {
        if (c == 'I') return 0x0131;   // dotless i
        if (c == 0x0130) return 'i';   // dotted capital I
        return utf8proc_tolower(c);
    });
}

}  // namespace korel
