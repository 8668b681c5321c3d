#include <korel/scene/JsonParse.h>

#include <cmath>
#include <iterator>

namespace korel {

using nlohmann::json;

void CheckJsonDepth(std::string_view text)
{
    // Strings are skipped as the library's lexer reads them (a backslash escapes the next byte), so the depth seen
    // here is never below the parser's: a text that passes cannot nest deeper in the parser either.
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > kJsonMaxDepth)
                throw json::parse_error::create(
                    101, i + 1, "the text nests arrays and objects deeper than " + std::to_string(kJsonMaxDepth) + " levels",
                    nullptr);
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
}

json ParseJson(std::string_view text)
{
    CheckJsonDepth(text);
    return json::parse(text);
}

json ParseJson(std::istream& in)
{
    std::string text(std::istreambuf_iterator<char>(in), {});
    return ParseJson(text);
}

bool ParseJsonEvents(std::string_view text, nlohmann::json_sax<json>& sax)
{
    CheckJsonDepth(text);
    return json::sax_parse(text, &sax);
}

float JsonFloat(const json& j)
{
    if (j.is_boolean()) return j.get<bool>() ? 1.0f : 0.0f;
    if (!j.is_number()) detail::ThrowJsonNotANumber(j);
    double v = j.get<double>();
    if (std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<float>::max()))
        detail::ThrowJsonOutOfRange(j, "a 32-bit float");
    return float(v);
}

namespace detail {
void ThrowJsonOutOfRange(const json& j, const char* type)
{
    std::string text = j.dump();
    if (text.size() > 64) text = text.substr(0, 64) + "...";
    throw json::out_of_range::create(406, text + " does not fit " + type, &j);
}

void ThrowJsonNotANumber(const json& j)
{
    throw json::type_error::create(302, std::string("type must be number, but is ") + j.type_name(), &j);
}
}  // namespace detail

}  // namespace korel
