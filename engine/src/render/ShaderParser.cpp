// Shader text into a shader description: one line at a time, directives open sections and set pass state.
#include "render/ShaderParser.h"

#include <korel/render/Shader.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace korel::render {

// Turns shader text into a ShaderSource, one line at a time. Run sends trimmed lines that start
// with '@' to Directive and the rest to Code, which appends them to the section the last
// directives left open. Directive handles structure itself and passes anything else to ApplyState;
// the first error text ends the parse. Once Finish accepts the whole, the declared uniforms become
// property ids through the process-wide table in Shader. ReadShaderName fetches just the name, so
// files can be indexed without a full parse.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

namespace {

std::vector<std::string> Words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Names are case-sensitive, and `out` is written only when the name is known.
bool ParseBlendFactor(const std::string& w, BlendFactor& out)
{
    static const std::map<std::string, BlendFactor> factors = {
        {"One", BlendFactor::One},
        {"Zero", BlendFactor::Zero},
        {"SrcColor", BlendFactor::SrcColor},
        {"OneMinusSrcColor", BlendFactor::OneMinusSrcColor},
        {"SrcAlpha", BlendFactor::SrcAlpha},
        {"OneMinusSrcAlpha", BlendFactor::OneMinusSrcAlpha},
        {"DstColor", BlendFactor::DstColor},
        {"OneMinusDstColor", BlendFactor::OneMinusDstColor},
        {"DstAlpha", BlendFactor::DstAlpha},
        {"OneMinusDstAlpha", BlendFactor::OneMinusDstAlpha}};
    auto it = factors.find(w);
    if (it == factors.end()) return false;
    out = it->second;
    return true;
}

// Applies a state directive to `st`; returns an error text or empty.
std::string ApplyState(const std::string& directive, const std::vector<std::string>& args, PassState& st)
{
    if (directive == "blend") {
        if (args.size() == 1 && args[0] == "Off") {
            // Only the flag changes; the factors keep their earlier values.
            st.blend = false;
            return {};
        }
        if (args.size() != 2 && args.size() != 4) return "@blend takes Off, two factors or four factors";
        // All factors are read before `st` is touched, so an unknown word leaves the state as it
        // was.
        BlendFactor f[4];
        for (size_t i = 0; i < args.size(); ++i)
            if (!ParseBlendFactor(args[i], f[i])) return "unknown blend factor '" + args[i] + "'";
        st.blend = true;
        st.src = f[0];
        st.dst = f[1];
        // Two factors serve colour and alpha alike; with four, the third and fourth are for alpha.
        // "One Zero SrcAlpha DstAlpha" gives srcA SrcAlpha and dstA DstAlpha.
        st.srcA = args.size() == 4 ? f[2] : f[0];
        st.dstA = args.size() == 4 ? f[3] : f[1];
        return {};
    }
    if (directive == "ztest") {
        static const std::map<std::string, CompareFunction> tests = {
            {"Less", CompareFunction::Less},       {"LEqual", CompareFunction::LEqual},
            {"Equal", CompareFunction::Equal},     {"GEqual", CompareFunction::GEqual},
            {"Greater", CompareFunction::Greater}, {"NotEqual", CompareFunction::NotEqual},
            {"Always", CompareFunction::Always},   {"Never", CompareFunction::Never}};
        if (args.size() != 1 || !tests.count(args[0])) return "@ztest takes one of Less LEqual Equal GEqual Greater NotEqual Always Never";
        st.ztest = tests.at(args[0]);
        return {};
    }
    if (directive == "zwrite") {
        if (args.size() != 1 || (args[0] != "On" && args[0] != "Off")) return "@zwrite takes On or Off";
        st.zwrite = args[0] == "On";
        return {};
    }
    if (directive == "cull") {
        if (args.size() != 1) return "@cull takes Back, Front or Off";
        if (args[0] == "Back") st.cull = CullMode::Back;
        else if (args[0] == "Front") st.cull = CullMode::Front;
        else if (args[0] == "Off") st.cull = CullMode::Off;
        else return "@cull takes Back, Front or Off";
        return {};
    }
    if (directive == "colormask") {
        if (args.size() != 1) return "@colormask takes channels (RGBA) or 0";
        // Starts with no channel, so "0" writes none and "RB" gives {true, false, true, false}.
        bool m[4] = {false, false, false, false};
        if (args[0] != "0")
            for (char c : args[0]) {
                // The index in "RGBA" must match the channel order of PassState::mask.
                size_t i = std::string("RGBA").find(c);
                if (i == std::string::npos) return "@colormask takes channels of RGBA or 0";
                m[i] = true;
            }
        std::copy(m, m + 4, st.mask);
        return {};
    }
    return "unknown directive '@" + directive + "'";
}

// The cast matters because the cctype functions are undefined for negative values, which bytes
// above 127 can be as plain char.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Uniforms declared in GLSL code ("uniform [precision] type name[...];"), found in one pass over the text: shader
// files come from archives, and the scan must stay flat however long a word is.
void CollectProperties(const std::string& code, std::set<int>& out)
{
    static const std::string kUniform = "uniform";
    const size_t n = code.size();
    // The word at `pos` after at least one blank, or none; `pos` moves past it.
    auto nextWord = [&](size_t& pos) -> std::string_view {
        size_t p = pos;
        while (p < n && IsSpace(code[p])) ++p;
        // Requiring a blank rejects longer words: after "uniform" in "uniformity" comes "ity" with
        // no blank before it.
        if (p == pos) return {};
        size_t b = p;
        while (p < n && IsWordChar(code[p])) ++p;
        pos = p;
        // The view points into `code`, so a name is copied to a string before it leaves this
        // function.
        return std::string_view(code).substr(b, p - b);
    };
    auto isName = [](std::string_view w) { return !w.empty() && !std::isdigit(static_cast<unsigned char>(w[0])); };
    // Works on the text before preprocessing, so a uniform inside an #ifdef is found whichever
    // keywords are on.
    for (size_t at = code.find(kUniform); at != std::string::npos; at = code.find(kUniform, at + 1)) {
        // Skips matches that are the tail of a longer word, such as "myuniform".
        if (at > 0 && IsWordChar(code[at - 1])) continue;
        size_t pos = at + kUniform.size();
        std::string_view first = nextWord(pos);
        if (first.empty()) continue;
        std::string_view second = nextWord(pos);
        if (second.empty()) continue;
        std::string_view name = second;
        // In "uniform mediump vec4 tint;" the second word is the type and the third, "tint", the
        // name. In "uniform vec4 tint;" the second is already the name.
        if (first == "lowp" || first == "mediump" || first == "highp") {
            size_t afterSecond = pos;
            std::string_view third = nextWord(pos);
            if (isName(third)) {
                name = third;
            } else {
                pos = afterSecond;  // the precision word was the type after all
            }
        }
        if (!isName(name)) continue;
        out.insert(Shader::PropertyToID(std::string(name)));
        // The loop adds 1, so the search resumes right after the name and doesn't scan the
        // declaration again.
        at = pos - 1;
    }
}

const char* const kNeedsName = "the file must begin with \"@shader NAME\"";

// One parse. Every step returns an error text for the current line, empty when the line is fine.
class Parser {
public:
    explicit Parser(const std::string& origin) : m_data(std::make_unique<ShaderSource>()) { m_data->origin = origin; }

    // Usable once per Parser, since success moves m_data out. On error the half-filled description
    // is dropped with the parser.
    std::unique_ptr<ShaderSource> Run(const std::string& text, std::string& error)
    {
        std::istringstream in(text);
        std::string what;
        // The error is tested before the next read, so m_line still names the failing line.
        for (std::string line; what.empty() && std::getline(in, line);) {
            ++m_line;
            std::string t = Trim(line);
            // Code gets the untrimmed line, and blank lines inside a section are kept too, since
            // dropping them would shift the line numbers after them.
            what = !t.empty() && t[0] == '@' ? Directive(t) : Code(line, t);
        }
        // Errors about the file as a whole carry the number of its last line.
        if (what.empty()) what = Finish();
        if (!what.empty()) {
            error = fmt::format("line {}: {}", m_line, what);
            return nullptr;
        }
        // Runs only after a successful parse, so a rejected file adds no property ids.
        CollectAllProperties();
        return std::move(m_data);
    }

private:
    enum class Section { None, Common, Vertex, Fragment };

    std::string Directive(const std::string& t)
    {
        // For "@blend One Zero" the blank is at 6, so the directive is the 5 characters "blend"
        // and the rest is "One Zero".
        size_t sp = t.find_first_of(" \t");
        std::string directive = t.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
        std::string rest = sp == std::string::npos ? std::string() : Trim(t.substr(sp));
        // Must come before the m_named test, since this is the directive that sets it.
        if (directive == "shader") return Name(rest);
        if (!m_named) return kNeedsName;
        if (directive == "keywords") return Keywords(Words(rest));
        if (directive == "common") return Common();
        if (directive == "pass") return Pass(rest);
        if (directive == "vertex" || directive == "fragment") return Stage(directive);
        // Before the first @pass a state line changes the defaults; afterwards it changes the
        // latest pass alone.
        return ApplyState(directive, Words(rest), m_inPass ? m_data->passes.back().state : m_defaults);
    }

    std::string Name(const std::string& name)
    {
        if (m_named) return "a second @shader line";
        if (name.empty()) return "@shader needs a name";
        m_data->name = name;
        m_named = true;
        return {};
    }

    std::string Keywords(const std::vector<std::string>& words)
    {
        auto& keywords = m_data->keywords;
        // Several @keywords lines add up. A keyword's position is its bit in the variant mask, so
        // a repeated one must not take a second place.
        for (auto& k : words)
            if (std::find(keywords.begin(), keywords.end(), k) == keywords.end()) keywords.push_back(k);
        // A 65th keyword would need a shift by 64, which is undefined for uint64_t.
        if (keywords.size() > 64) return "more than 64 keywords";  // variants are bit masks of 64 bits
        // Closes an open section, so code can't follow until another section directive.
        m_section = Section::None;
        return {};
    }

    std::string Common()
    {
        if (m_inPass) return "@common must come before the first @pass";
        if (m_data->commonLine) return "a second @common";
        m_section = Section::Common;
        // Also marks @common as seen: m_line is at least 1 here, so the value is never 0.
        m_data->commonLine = m_line + 1;
        return {};
    }

    std::string Pass(const std::string& name)
    {
        // Checks the previous pass while it is still passes.back().
        if (auto what = FinishPass(); !what.empty()) return what;
        PassSource p;
        p.name = name;
        // A copy, so state lines inside this pass don't reach later ones.
        p.state = m_defaults;
        m_data->passes.push_back(std::move(p));
        m_inPass = true;
        m_section = Section::None;
        return {};
    }

    std::string Stage(const std::string& directive)
    {
        if (!m_inPass) return "@" + directive + " outside a @pass";
        auto& p = m_data->passes.back();
        const bool vertex = directive == "vertex";
        // Zero means the stage hasn't been seen in this pass; the reference lets one path serve
        // both stages.
        int& firstLine = vertex ? p.vertexLine : p.fragmentLine;
        if (firstLine) return "a second @" + directive + " in one pass";
        m_section = vertex ? Section::Vertex : Section::Fragment;
        firstLine = m_line + 1;
        return {};
    }

    std::string Code(const std::string& line, const std::string& t)
    {
        switch (m_section) {
        case Section::Common: m_data->common += line + "\n"; break;
        // passes.back() exists here because Stage opens these sections only inside a pass.
        case Section::Vertex: m_data->passes.back().vertex += line + "\n"; break;
        case Section::Fragment: m_data->passes.back().fragment += line + "\n"; break;
        case Section::None:
            // Outside a section only blank lines and // comments are accepted.
            if (!t.empty() && t.rfind("//", 0) != 0) return m_named ? "code outside @common, @vertex or @fragment" : kNeedsName;
        }
        return {};
    }

    std::string FinishPass()
    {
        if (!m_inPass) return {};
        auto& p = m_data->passes.back();
        // A stage that was opened but holds only blanks counts as missing. The pass number in the
        // message starts at 0.
        if (Trim(p.vertex).empty() || Trim(p.fragment).empty())
            return fmt::format("pass {} ('{}') needs both @vertex and @fragment code", m_data->passes.size() - 1, p.name);
        return {};
    }

    std::string Finish()
    {
        if (!m_named) return "no \"@shader NAME\" line";
        if (m_data->passes.empty()) return "no @pass";
        // No @pass follows the last one, so it is checked here.
        return FinishPass();
    }

    void CollectAllProperties()
    {
        // The set sorts the ids and drops duplicates across stages and passes; Shader::HasProperty
        // relies on that order for its binary search.
        std::set<int> props;
        CollectProperties(m_data->common, props);
        for (auto& p : m_data->passes) {
            CollectProperties(p.vertex, props);
            CollectProperties(p.fragment, props);
        }
        m_data->properties.assign(props.begin(), props.end());
    }

    std::unique_ptr<ShaderSource> m_data;
    // State that new passes start from.
    PassState m_defaults;
    Section m_section = Section::None;
    bool m_inPass = false;
    bool m_named = false;
    int m_line = 0;
};

}  // namespace

// `error` is written only on failure.
std::unique_ptr<ShaderSource> ParseShader(const std::string& text, const std::string& origin, std::string& error)
{
    return Parser(origin).Run(text, error);
}

std::string ReadShaderName(std::istream& in)
{
    for (std::string line; std::getline(in, line);) {
        std::string t = Trim(line);
        // Drops the 7 characters of "@shader"; a line without a name gives an empty string.
        if (t.rfind("@shader", 0) == 0) return Trim(t.substr(7));
        if (!t.empty() && t[0] == '@') break;
    }
    return {};
}

}  // namespace korel::render
