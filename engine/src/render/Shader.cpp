/*
 * Turns shader text made of @-directives and GLSL into parsed passes, compiles those passes on
 * demand into OpenGL programs, and keeps the state that shaders share. Shader::Find looks a name
 * up in an index of .shader files, reads the file and has ParseShader build a ShaderData; no GL
 * call happens until GetProgram is asked for a pass and a keyword mask. Each pass caches its
 * programs by that mask, so one pass can hold many variants. Property ids, global keywords, global
 * values and the file index live in one process-wide GlobalState. Variant collections at the end
 * warm programs up ahead of use through the same GetProgram path.
 */
#include "render/Internal.h"

#include <korel/Engine.h>
#include <korel/assets/Resources.h>
#include <korel/log/Log.h>
#include <korel/render/Texture.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace korel {

namespace fs = std::filesystem;
using namespace render;

namespace {

// State shared by the static Shader functions and the parser. Ids and names mirror each other,
// while keywords and values are the part that ResetGlobalState clears.
struct GlobalState {
    std::unordered_map<std::string, int> ids;
    // Names in order of registration: the name with id n sits at index n - 1, so entries must
    // never be removed or reordered.
    std::vector<std::string> names;
    std::set<std::string> keywords;
    // One value per property id, whatever its kind. Setting a float on an id that held a texture
    // replaces the texture.
    std::map<int, Material::Value> values;
    // Shader files under the resources folder, by shader name.
    std::string indexedFolder;
    std::map<std::string, std::string> files;
    std::map<std::string, Ref<Shader>> loaded;  // by name: one object per shader while it lives
    // Folder and name pairs already warned about, so a lookup repeated every frame logs only once.
    std::set<std::string> reportedMissing;
};
// Created on first use, so the static registration objects in other places may reach it in any
// initialisation order. It is never deleted, which keeps it usable by destructors that run at
// exit.
GlobalState& G()
{
    static auto* g = new GlobalState();
    return *g;
}

// Also strips the carriage return, so directives parse the same in files with Windows line ends.
// Text made only of blanks gives an empty string.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> Words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Names are case-sensitive. On an unknown name it returns false and leaves the output untouched.
bool ParseBlendFactor(const std::string& w, GLenum& out)
{
    static const std::map<std::string, GLenum> factors = {
        {"One", GL_ONE}, {"Zero", GL_ZERO}, {"SrcColor", GL_SRC_COLOR}, {"OneMinusSrcColor", GL_ONE_MINUS_SRC_COLOR},
        {"SrcAlpha", GL_SRC_ALPHA}, {"OneMinusSrcAlpha", GL_ONE_MINUS_SRC_ALPHA}, {"DstColor", GL_DST_COLOR},
        {"OneMinusDstColor", GL_ONE_MINUS_DST_COLOR}, {"DstAlpha", GL_DST_ALPHA},
        {"OneMinusDstAlpha", GL_ONE_MINUS_DST_ALPHA}};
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
            st.blend = false;
            return {};
        }
        // Two factors serve colour and alpha alike; four give the colour pair first and then the
        // alpha pair.
        if (args.size() != 2 && args.size() != 4) return "@blend takes Off, two factors or four factors";
        // All factors are parsed into this array before the state is touched, so a bad name leaves
        // the pass state as it was.
        GLenum f[4];
        for (size_t i = 0; i < args.size(); ++i)
            if (!ParseBlendFactor(args[i], f[i])) return "unknown blend factor '" + args[i] + "'";
        st.blend = true;
        st.src = f[0];
        st.dst = f[1];
        // With "@blend SrcAlpha OneMinusSrcAlpha" the alpha pair copies the colour pair, so srcA
        // becomes GL_SRC_ALPHA and dstA GL_ONE_MINUS_SRC_ALPHA.
        st.srcA = args.size() == 4 ? f[2] : f[0];
        st.dstA = args.size() == 4 ? f[3] : f[1];
        return {};
    }
    if (directive == "ztest") {
        static const std::map<std::string, GLenum> tests = {
            {"Less", GL_LESS}, {"LEqual", GL_LEQUAL}, {"Equal", GL_EQUAL}, {"GEqual", GL_GEQUAL},
            {"Greater", GL_GREATER}, {"NotEqual", GL_NOTEQUAL}, {"Always", GL_ALWAYS}, {"Never", GL_NEVER}};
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
        // Zero stands for no culling, as neither GL_BACK nor GL_FRONT has that value.
        if (args[0] == "Back") st.cull = GL_BACK;
        else if (args[0] == "Front") st.cull = GL_FRONT;
        else if (args[0] == "Off") st.cull = 0;
        else return "@cull takes Back, Front or Off";
        return {};
    }
    if (directive == "colormask") {
        if (args.size() != 1) return "@colormask takes channels (RGBA) or 0";
        // Starts with every channel off and turns on those named: "RB" gives true, false, true,
        // false, and "0" leaves all four off. The result is copied out only after every letter has
        // been accepted.
        bool m[4] = {false, false, false, false};
        if (args[0] != "0")
            for (char c : args[0]) {
                // The position of the letter in "RGBA" is also its index in the mask.
                size_t i = std::string("RGBA").find(c);
                if (i == std::string::npos) return "@colormask takes channels of RGBA or 0";
                m[i] = true;
            }
        std::copy(m, m + 4, st.mask);
        return {};
    }
    return "unknown directive '@" + directive + "'";
}

// The cast matters: passing a negative char to the cctype functions is undefined, and bytes of
// non-ASCII text are negative where char is signed.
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
        // No blank before the word means this is not a separate word. That is how "uniformity" is
        // rejected after its first seven letters match.
        if (p == pos) return {};
        size_t b = p;
        while (p < n && IsWordChar(code[p])) ++p;
        pos = p;
        return std::string_view(code).substr(b, p - b);
    };
    // A GLSL identifier cannot start with a digit.
    auto isName = [](std::string_view w) { return !w.empty() && !std::isdigit(static_cast<unsigned char>(w[0])); };
    for (size_t at = code.find(kUniform); at != std::string::npos; at = code.find(kUniform, at + 1)) {
        // Skips a match that is the tail of a longer identifier, such as "my_uniform".
        if (at > 0 && IsWordChar(code[at - 1])) continue;
        size_t pos = at + kUniform.size();
        std::string_view first = nextWord(pos);
        if (first.empty()) continue;
        std::string_view second = nextWord(pos);
        if (second.empty()) continue;
        std::string_view name = second;
        // "uniform highp vec4 _Tint;" yields highp, vec4 and _Tint, so the name is the third word.
        // Without a precision word, as in "uniform vec4 _Tint;", it is the second.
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
        // The loop searches from at + 1, so this resumes right after the name and does not read
        // the declaration's words again.
        at = pos - 1;
    }
}

// Rebuilds the name-to-path index from scratch by reading only the head of each .shader file. The
// folder is remembered even when it is empty or not a directory, which lets Find notice a later
// change of folder.
void IndexShaderFiles()
{
    auto& g = G();
    g.indexedFolder = Resources::folder();
    g.files.clear();
    std::error_code ec;
    if (g.indexedFolder.empty() || !fs::is_directory(g.indexedFolder, ec)) return;
    // The error_code forms are used so that a file system error ends the walk instead of throwing;
    // files indexed up to then stay in the index.
    for (auto it = fs::recursive_directory_iterator(g.indexedFolder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".shader") continue;
        std::ifstream in(it->path());
        for (std::string line; std::getline(in, line);) {
            std::string t = Trim(line);
            if (t.rfind("@shader", 0) == 0) {
                std::string name = Trim(t.substr(7));
                // If two files declare the same name, the first one the walk meets is kept.
                // Directory order is unspecified, so names should be unique.
                if (!name.empty() && !g.files.count(name)) g.files[name] = it->path().string();
                break;
            }
            // ParseShader rejects any directive ahead of @shader, so a file that starts with
            // another one has no name to index.
            if (!t.empty() && t[0] == '@') break;
        }
    }
}

// Registers Find as the resource loader for shaders. The work is done in the constructor so that
// the static object below performs it during static initialisation.
struct LoaderRegistration {
    LoaderRegistration()
    {
        Resources::RegisterLoader<Shader>([](const std::string& name) { return Shader::Find(name); });
    }
};
LoaderRegistration s_loader;

}  // namespace

namespace render {

// Reads the text line by line as a small state machine: a directive switches the section, and
// other lines are appended to the section that is open. On failure it returns null with the error
// text set to "line N: ...", and the half-built data is dropped. GLSL itself is not checked here;
// that happens when GetProgram compiles it.
std::unique_ptr<ShaderData> ParseShader(const std::string& text, const std::string& origin, std::string& error)
{
    auto data = std::make_unique<ShaderData>();
    data->origin = origin;
    // State directives before the first @pass change these defaults, and each new pass starts from
    // a copy. Later ones change only the pass they stand in.
    PassState defaults;
    enum class Section { None, Common, Vertex, Fragment } section = Section::None;
    bool inPass = false;
    bool named = false;
    std::istringstream in(text);
    int lineNo = 0;
    auto fail = [&](int line, const std::string& what) {
        error = fmt::format("line {}: {}", line, what);
        return nullptr;
    };
    // Checks the pass that is being closed, so it must run both before a new pass is added and
    // after the last line. Code made only of blanks counts as absent. It sets the error itself, so
    // callers just return null.
    auto finishPass = [&](int line) -> bool {
        if (!inPass) return true;
        auto& p = data->passes.back();
        if (Trim(p.vertex).empty() || Trim(p.fragment).empty()) {
            error = fmt::format("line {}: pass {} ('{}') needs both @vertex and @fragment code", line,
                                data->passes.size() - 1, p.name);
            return false;
        }
        return true;
    };
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        std::string t = Trim(line);
        if (!t.empty() && t[0] == '@') {
            size_t sp = t.find_first_of(" \t");
            // For "@blend One Zero" the first blank is at index 6, so five characters from index 1
            // give "blend".
            std::string directive = t.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
            std::string rest = sp == std::string::npos ? std::string() : Trim(t.substr(sp));
            auto args = Words(rest);
            if (directive == "shader") {
                if (named) return fail(lineNo, "a second @shader line");
                if (rest.empty()) return fail(lineNo, "@shader needs a name");
                data->name = rest;
                named = true;
                continue;
            }
            if (!named) return fail(lineNo, "the file must begin with \"@shader NAME\"");
            if (directive == "keywords") {
                for (auto& k : args)
                    if (std::find(data->keywords.begin(), data->keywords.end(), k) == data->keywords.end())
                        data->keywords.push_back(k);
                // Each keyword owns one bit of a 64-bit variant mask, so a 65th would have none.
                // Repeats are dropped first and do not count, and the limit covers all @keywords
                // lines together.
                if (data->keywords.size() > 64) return fail(lineNo, "more than 64 keywords");
                section = Section::None;
            } else if (directive == "common") {
                if (inPass) return fail(lineNo, "@common must come before the first @pass");
                if (data->commonLine) return fail(lineNo, "a second @common");
                section = Section::Common;
                data->commonLine = lineNo + 1;
            } else if (directive == "pass") {
                if (!finishPass(lineNo)) return nullptr;
                ShaderPass p;
                p.name = rest;
                p.state = defaults;
                data->passes.push_back(std::move(p));
                inPass = true;
                section = Section::None;
            } else if (directive == "vertex" || directive == "fragment") {
                if (!inPass) return fail(lineNo, "@" + directive + " outside a @pass");
                auto& p = data->passes.back();
                if (directive == "vertex") {
                    if (p.vertexLine) return fail(lineNo, "a second @vertex in one pass");
                    section = Section::Vertex;
                    p.vertexLine = lineNo + 1;
                } else {
                    if (p.fragmentLine) return fail(lineNo, "a second @fragment in one pass");
                    section = Section::Fragment;
                    p.fragmentLine = lineNo + 1;
                }
            } else {
                std::string err = ApplyState(directive, args, inPass ? data->passes.back().state : defaults);
                if (!err.empty()) return fail(lineNo, err);
            }
            continue;
        }
        // The untrimmed line is stored and blank lines are kept, because the driver counts lines
        // from the #line placed ahead of this code.
        switch (section) {
        case Section::Common: data->common += line + "\n"; break;
        case Section::Vertex: data->passes.back().vertex += line + "\n"; break;
        case Section::Fragment: data->passes.back().fragment += line + "\n"; break;
        case Section::None:
            // Outside a code section only blank lines and // comments are allowed.
            if (!t.empty() && t.rfind("//", 0) != 0) {
                if (!named) return fail(lineNo, "the file must begin with \"@shader NAME\"");
                return fail(lineNo, "code outside @common, @vertex or @fragment");
            }
        }
    }
    if (!named) return fail(lineNo, "no \"@shader NAME\" line");
    if (data->passes.empty()) return fail(lineNo, "no @pass");
    if (!finishPass(lineNo)) return nullptr;
    std::set<int> props;
    CollectProperties(data->common, props);
    for (auto& p : data->passes) {
        CollectProperties(p.vertex, props);
        CollectProperties(p.fragment, props);
    }
    // The set hands the ids over sorted and without repeats; HasProperty depends on that order for
    // its binary search.
    data->properties.assign(props.begin(), props.end());
    return data;
}

// Bit i stands for the shader's i-th keyword and is set when that keyword is enabled globally or
// on the material. With keywords A, B, C and only A and C enabled the mask is 5. Enabled keywords
// that the shader does not declare have no effect, so they create no extra variants. The material
// may be null.
uint64_t KeywordMask(const ShaderData& s, const Material* mat)
{
    uint64_t mask = 0;
    auto& g = G();
    for (size_t i = 0; i < s.keywords.size(); ++i)
        if (g.keywords.count(s.keywords[i]) || (mat && mat->IsKeywordEnabled(s.keywords[i]))) mask |= uint64_t(1) << i;
    return mask;
}

// Uses only the given list; global keywords are left out, so a warmed-up variant is exactly the
// one asked for.
uint64_t KeywordMask(const ShaderData& s, const std::vector<std::string>& keywords)
{
    uint64_t mask = 0;
    for (size_t i = 0; i < s.keywords.size(); ++i)
        if (std::find(keywords.begin(), keywords.end(), s.keywords[i]) != keywords.end()) mask |= uint64_t(1) << i;
    return mask;
}

// Null when nothing is set for the id. The pointer refers to the stored value itself, so it must
// not be kept across ResetGlobalState.
const Material::Value* GlobalValue(int id)
{
    auto& v = G().values;
    auto it = v.find(id);
    return it == v.end() ? nullptr : &it->second;
}

namespace {

const char* kVertexPrelude = R"(layout(location = 0) in vec4 korel_Vertex;
layout(location = 1) in vec3 korel_Normal;
layout(location = 2) in vec2 korel_TexCoord;
layout(location = 3) in vec4 korel_Color;
)";
const char* kFragmentPrelude = "out vec4 korel_FragColor;\n";
const char* kUniformPrelude = R"(uniform mat4 korel_ObjectToWorld;
uniform mat4 korel_WorldToObject;
uniform mat4 korel_MatrixV;
uniform mat4 korel_MatrixP;
uniform mat4 korel_MatrixVP;
uniform mat4 korel_MatrixMVP;
uniform vec4 korel_ScreenParams;
uniform vec4 korel_Time;
uniform vec4 korel_WorldSpaceCameraPos;
)";

// Readable form of a mask for error messages: mask 5 over keywords A, B, C gives "A C".
std::string VariantName(const ShaderData& s, uint64_t mask)
{
    std::string out;
    for (size_t i = 0; i < s.keywords.size(); ++i)
        if (mask & (uint64_t(1) << i)) out += (out.empty() ? "" : " ") + s.keywords[i];
    return out.empty() ? "<no keywords>" : out;
}

// The prelude ends with a #line so that driver messages give line numbers of the shader file.
std::string StageSource(const ShaderData& s, uint64_t mask, bool vertex, const std::string& code, int firstLine)
{
    // GLSL requires #version to come before everything else. The keyword defines follow ahead of
    // the shader's own code, so that its #if and #ifdef tests see them.
    std::string src = "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler3D;\n";
    for (size_t i = 0; i < s.keywords.size(); ++i)
        if (mask & (uint64_t(1) << i)) src += "#define " + s.keywords[i] + " 1\n";
    // Vertex inputs and the fragment output differ by stage, while the uniforms after them are
    // declared in both. Shader code can therefore use the korel_ names without declaring them.
    src += vertex ? kVertexPrelude : kFragmentPrelude;
    src += kUniformPrelude;
    if (s.commonLine) src += "#line " + std::to_string(s.commonLine) + "\n";
    src += s.common;
    src += "#line " + std::to_string(firstLine) + "\n";
    src += code;
    return src;
}

// Returns the shader object, which the caller must delete, or 0 with the driver's message in the
// log. A failed object is deleted here.
GLuint CompileStage(GLenum type, const std::string& src, std::string& log)
{
    GLuint sh = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(sh, 1, &p, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
        // The reported length can be 0 when the driver has no message, so the buffer keeps at
        // least one byte.
        std::string msg(size_t(std::max(len, 1)), '\0');
        glGetShaderInfoLog(sh, len, nullptr, msg.data());
        log = Trim(msg);
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

}  // namespace

// Returns the program for one pass and mask, compiling it on first request. Null means a bad pass
// index, no device or a variant that failed. The result points into the pass's variant table, so
// it must not outlive the shader.
Program* GetProgram(ShaderData& s, int pass, uint64_t mask)
{
    // The device check comes before anything is cached, so asking too early does not mark the
    // variant as failed.
    if (pass < 0 || pass >= int(s.passes.size()) || !DeviceReady()) return nullptr;
    ShaderPass& p = s.passes[size_t(pass)];
    auto it = p.variants.find(mask);
    if (it != p.variants.end()) return it->second.failed ? nullptr : &it->second;
    // The entry is added before compiling, so a failure is remembered in it. Later calls then
    // return null at once, without compiling or logging again.
    Program& prog = p.variants[mask];
    auto report = [&](const std::string& stage, const std::string& log) {
        Log::Error(fmt::format("shader '{}' ({}) pass {} variant [{}]: {} failed: {}", s.name, s.origin, pass,
                               VariantName(s, mask), stage, log));
        prog.failed = true;
        return nullptr;
    };
    std::string log;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, StageSource(s, mask, true, p.vertex, p.vertexLine), log);
    if (!vs) return report("vertex compile", log);
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, StageSource(s, mask, false, p.fragment, p.fragmentLine), log);
    if (!fs) {
        glDeleteShader(vs);
        return report("fragment compile", log);
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    // Once attached, the stage objects are only flagged for deletion; GL frees them together with
    // the program, so no handles need to be kept.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(id, GL_INFO_LOG_LENGTH, &len);
        std::string msg(size_t(std::max(len, 1)), '\0');
        glGetProgramInfoLog(id, len, nullptr, msg.data());
        glDeleteProgram(id);
        return report("link", Trim(msg));
    }
    prog.id = id;
    auto loc = [&](const char* n) { return glGetUniformLocation(id, n); };
    // A uniform the linked program does not use gets location -1, which glUniform calls silently
    // ignore.
    prog.uObjectToWorld = loc("korel_ObjectToWorld");
    prog.uWorldToObject = loc("korel_WorldToObject");
    prog.uV = loc("korel_MatrixV");
    prog.uP = loc("korel_MatrixP");
    prog.uVP = loc("korel_MatrixVP");
    prog.uMVP = loc("korel_MatrixMVP");
    prog.uScreen = loc("korel_ScreenParams");
    prog.uTime = loc("korel_Time");
    prog.uCamPos = loc("korel_WorldSpaceCameraPos");
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id, GLuint(i), sizeof name, &len, &size, &type, name);
        std::string n(name, size_t(len));
        // The korel_ locations were fetched above and gl_ names are built in, so neither belongs
        // in the list of properties.
        if (n.rfind("korel_", 0) == 0 || n.rfind("gl_", 0) == 0) continue;
        // GL reports an array under its first element, so "_Weights[0]" is cut to "_Weights", the
        // same name that CollectProperties finds in the source.
        if (auto b = n.find('['); b != std::string::npos) n = n.substr(0, b);
        UniformInfo u{glGetUniformLocation(id, n.c_str()), type, size, Shader::PropertyToID(n), -1};
        const std::string suffix = "_TexelSize";
        // Links a size uniform to its texture: "_MainTex_TexelSize" stores the id of "_MainTex".
        // The length test demands a texture name in front of the suffix.
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            u.texelSizeOf = Shader::PropertyToID(n.substr(0, n.size() - suffix.size()));
        // Active uniforms inside a uniform block have no location and cannot be set one by one, so
        // they are left out.
        if (u.location >= 0) prog.uniforms.push_back(u);
    }
    return &prog;
}

}  // namespace render

// The name is read from m_data, not from the parameter, which is already moved from when the body
// runs.
Shader::Shader(std::unique_ptr<ShaderData> data) : m_data(std::move(data)) { SetName(m_data->name); }

Shader::~Shader()
{
    // GL calls need a live device; without one the programs are not deleted here.
    if (!DeviceReady()) return;
    for (auto& p : m_data->passes)
        for (auto& [mask, prog] : p.variants)
            if (prog.id) glDeleteProgram(prog.id);
}

// Only parses, so it works before a device exists. On a parse error it logs the origin and line
// and returns an empty reference.
Ref<Shader> Shader::FromSource(const std::string& source, const std::string& origin)
{
    std::string error;
    auto data = ParseShader(source, origin, error);
    if (!data) {
        Log::Error("shader file '" + origin + "' " + error);
        return {};
    }
    return New<Shader>(std::move(data));
}

// Returns the loaded object when it is still alive and came from the file the index names now;
// otherwise it reads the file and remembers the new object. A file that fails to parse is not
// remembered, so the next call reads it and logs the error again.
Ref<Shader> Shader::Find(const std::string& name)
{
    auto& g = G();
    // An unknown name also triggers a new walk, so files added while running are found. The price
    // is a full folder scan for each lookup of a missing shader.
    if (g.indexedFolder != Resources::folder() || !g.files.count(name)) IndexShaderFiles();
    if (auto l = g.loaded.find(name); l != g.loaded.end() && l->second.alive() && g.files.count(name) &&
                                      l->second->data().origin == g.files[name])
        return l->second;
    auto it = g.files.find(name);
    if (it == g.files.end()) {
        // The folder is part of the key, so the same name is reported again after a switch to
        // another folder.
        if (g.reportedMissing.insert(Resources::folder() + "\n" + name).second)
            Log::Warning("shader '" + name + "' not found among the resources");
        return {};
    }
    std::ifstream in(it->second, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    auto shader = FromSource(ss.str(), it->second);
    if (shader) g.loaded[name] = shader;
    return shader;
}

int Shader::passCount() const { return int(m_data->passes.size()); }
std::string Shader::passName(int pass) const
{
    return pass >= 0 && pass < passCount() ? m_data->passes[size_t(pass)].name : std::string();
}
// Gives the first pass with that name, or -1; pass names are not required to be unique.
int Shader::FindPass(const std::string& n) const
{
    for (int i = 0; i < passCount(); ++i)
        if (m_data->passes[size_t(i)].name == n) return i;
    return -1;
}
const std::vector<std::string>& Shader::keywords() const { return m_data->keywords; }
bool Shader::HasProperty(int id) const
{
    return std::binary_search(m_data->properties.begin(), m_data->properties.end(), id);
}
// Tells only whether the device is ready, not whether the passes compile.
bool Shader::isSupported() const { return DeviceReady(); }

// True if the program exists afterwards, whether it was compiled now or earlier.
bool Shader::WarmUpVariant(int pass, const std::vector<std::string>& keywords)
{
    return GetProgram(*m_data, pass, KeywordMask(*m_data, keywords)) != nullptr;
}

// Counts programs over all passes: two passes with three working masks each give 6. Failed
// variants have no program and are not counted.
int Shader::compiledVariantCount() const
{
    int n = 0;
    for (auto& p : m_data->passes)
        for (auto& [mask, prog] : p.variants)
            if (prog.id) ++n;
    return n;
}

// Hands out ids 1, 2, 3 and so on in order of first use. An id stays the same for the life of the
// process, even across ResetGlobalState, so callers may cache it. Asking for an unknown name
// registers it, also when the call comes from a getter.
int Shader::PropertyToID(const std::string& name)
{
    auto& g = G();
    auto it = g.ids.find(name);
    if (it != g.ids.end()) return it->second;
    int id = int(g.names.size()) + 1;  // 0 stays "no property"
    g.ids.emplace(name, id);
    g.names.push_back(name);
    return id;
}

// Gives an empty string for 0 and for ids not handed out yet.
std::string Shader::IDToName(int id)
{
    auto& g = G();
    return id >= 1 && id <= int(g.names.size()) ? g.names[size_t(id - 1)] : std::string();
}

void Shader::EnableKeyword(const std::string& k) { G().keywords.insert(k); }
void Shader::DisableKeyword(const std::string& k) { G().keywords.erase(k); }
bool Shader::IsKeywordEnabled(const std::string& k) { return G().keywords.count(k) > 0; }
std::vector<std::string> Shader::enabledGlobalKeywords() { return {G().keywords.begin(), G().keywords.end()}; }

void Shader::SetGlobalTexture(const std::string& name, Texture* tex) { SetGlobalTexture(PropertyToID(name), tex); }
void Shader::SetGlobalTexture(int id, Texture* tex)
{
    Material::Value v;
    v.kind = Material::Value::Kind::Texture;
    v.tex = Ref<Texture>(tex);
    G().values[id] = v;
}
Texture* Shader::GetGlobalTexture(const std::string& name) { return GetGlobalTexture(PropertyToID(name)); }
// Null when the id is unset or holds a value of another kind.
Texture* Shader::GetGlobalTexture(int id)
{
    auto* v = GlobalValue(id);
    return v && v->kind == Material::Value::Kind::Texture ? v->tex.get() : nullptr;
}
void Shader::SetGlobalVector(const std::string& name, Vector4 v) { SetGlobalVector(PropertyToID(name), v); }
void Shader::SetGlobalVector(int id, Vector4 v)
{
    Material::Value val;
    val.kind = Material::Value::Kind::Vector;
    val.v = v;
    G().values[id] = val;
}
Vector4 Shader::GetGlobalVector(const std::string& name) { return GetGlobalVector(PropertyToID(name)); }
// Accepts floats too, as SetGlobalFloat fills all four components. Unset ids and other kinds give
// a default Vector4.
Vector4 Shader::GetGlobalVector(int id)
{
    auto* v = GlobalValue(id);
    return v && (v->kind == Material::Value::Kind::Vector || v->kind == Material::Value::Kind::Float) ? v->v : Vector4{};
}
void Shader::SetGlobalFloat(const std::string& name, float v) { SetGlobalFloat(PropertyToID(name), v); }
void Shader::SetGlobalFloat(int id, float f)
{
    Material::Value val;
    val.kind = Material::Value::Kind::Float;
    // 0.5 is stored as (0.5, 0.5, 0.5, 0.5), so reading it as a vector works and GetGlobalFloat
    // can simply take x.
    val.v = {f, f, f, f};
    G().values[id] = val;
}
float Shader::GetGlobalFloat(int id) { return GetGlobalVector(id).x; }
void Shader::SetGlobalMatrix(const std::string& name, const Matrix4x4& m) { SetGlobalMatrix(PropertyToID(name), m); }
void Shader::SetGlobalMatrix(int id, const Matrix4x4& m)
{
    Material::Value val;
    val.kind = Material::Value::Kind::Matrix;
    val.m = m;
    G().values[id] = val;
}
// Clears keywords and values only. Property ids, the file index and loaded shaders stay, so cached
// ids remain valid.
void Shader::ResetGlobalState()
{
    G().keywords.clear();
    G().values.clear();
}

namespace {
const EngineReset s_reset([] { Shader::ResetGlobalState(); });
}  // namespace

// Shader-variant collections.

namespace {
// Keywords are compared as sets, so order and repeats do not matter: A, B equals B, A, A.
bool SameVariant(const ShaderVariantCollection::ShaderVariant& a, const ShaderVariantCollection::ShaderVariant& b)
{
    if (!(a.shader == b.shader)) return false;
    std::set<std::string> ka(a.keywords.begin(), a.keywords.end()), kb(b.keywords.begin(), b.keywords.end());
    return ka == kb;
}
}  // namespace

// Refuses a dead shader and a variant already present, so the entries stay distinct. A new entry
// starts as not warmed up.
bool ShaderVariantCollection::Add(const ShaderVariant& v)
{
    if (!v.shader.alive() || Contains(v)) return false;
    m_entries.push_back({v, false});
    return true;
}

bool ShaderVariantCollection::Remove(const ShaderVariant& v)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return SameVariant(e.variant, v); });
    if (it == m_entries.end()) return false;
    m_entries.erase(it);
    return true;
}

bool ShaderVariantCollection::Contains(const ShaderVariant& v) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return SameVariant(e.variant, v); });
}

void ShaderVariantCollection::Clear() { m_entries.clear(); }

int ShaderVariantCollection::shaderCount() const
{
    // Counts distinct shader pointers, so several variants of one shader count once.
    std::set<const void*> shaders;
    for (auto& e : m_entries) shaders.insert(e.variant.shader.get());
    return int(shaders.size());
}

int ShaderVariantCollection::variantCount() const { return int(m_entries.size()); }

// Dead shaders count as done, since they could never be warmed and would otherwise hold this at
// false. An empty collection is warmed up.
bool ShaderVariantCollection::isWarmedUp() const
{
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& e) { return e.warmed || !e.variant.shader.alive(); });
}

// Counts only entries that were really processed, so it can stay below variantCount while
// isWarmedUp is true because some shaders have died.
int ShaderVariantCollection::warmedUpVariantCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.warmed; }));
}

// A budget of one per entry is enough for a full run, as each entry uses at most one.
void ShaderVariantCollection::WarmUp() { WarmUpProgressively(int(m_entries.size())); }

// Spreads the work over several calls: up to budget entries are processed now, and the result
// tells whether any are left. The budget counts entries, not programs, so one unit for a shader
// with three passes can compile three. Entries that are skipped cost nothing, and a budget of 0 or
// less only reports the state.
bool ShaderVariantCollection::WarmUpProgressively(int budget)
{
    for (auto& e : m_entries) {
        if (budget <= 0) break;
        if (e.warmed || !e.variant.shader.alive()) continue;
        Shader& s = *e.variant.shader;
        // A variant that fails to compile counts as done: it is reported once and never retried.
        for (int p = 0; p < s.passCount(); ++p) s.WarmUpVariant(p, e.variant.keywords);
        e.warmed = true;
        --budget;
    }
    return isWarmedUp();
}

}  // namespace korel
