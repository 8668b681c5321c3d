// Shader objects: their GL programs, one per pass and keyword variant, compiled on first use or by warm-up; the
// lookup of shaders by name among the resources.
#include "render/Internal.h"
#include "render/TestAccess.h"

#include <korel/assets/Resources.h>
#include <korel/log/Log.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace korel {

namespace fs = std::filesystem;
using namespace render;

namespace {

// Shader files under the resources folder, by shader name, and the shaders made from them.
struct ShaderLibrary {
    // The folder `files` was built from; Find compares it with the current one to notice a change.
    std::string indexedFolder;
    // Shader name to file path.
    std::map<std::string, std::string> files;
    std::map<std::string, Ref<Shader>> loaded;  // by name: one object per shader while it lives
    // Folder and name joined by a newline, so a missing shader is warned about once per folder.
    std::set<std::string> reportedMissing;
};
ShaderLibrary& Library()
{
    static auto* l = new ShaderLibrary();
    return *l;
}

// Rebuilds the index but leaves `loaded` alone; Find checks a loaded shader against the new paths
// before reusing it.
void IndexShaderFiles()
{
    auto& lib = Library();
    // Recorded before the early return, so an empty or missing folder also counts as indexed.
    lib.indexedFolder = Resources::folder();
    lib.files.clear();
    std::error_code ec;
    if (lib.indexedFolder.empty() || !fs::is_directory(lib.indexedFolder, ec)) return;
    // The error_code forms keep file system errors from throwing here; an error while walking ends
    // the walk with the files found so far.
    for (auto it = fs::recursive_directory_iterator(lib.indexedFolder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".shader") continue;
        std::ifstream in(it->path());
        std::string name = ReadShaderName(in);
        // When two files give the same name, the first one met wins, and directory order is
        // unspecified.
        if (!name.empty() && !lib.files.count(name)) lib.files[name] = it->path().string();
    }
}

struct LoaderRegistration {
    LoaderRegistration()
    {
        // Sends resource loading of shaders through Find, so both routes share the same Shader
        // objects.
        Resources::RegisterLoader<Shader>([](const std::string& name) { return Shader::Find(name); });
    }
};
LoaderRegistration s_loader;

// Fixed locations give the same attribute slots in all programs, so vertex data needn't be bound
// per shader.
const char* kVertexPrelude = R"(layout(location = 0) in vec4 korel_Vertex;
layout(location = 1) in vec3 korel_Normal;
layout(location = 2) in vec2 korel_TexCoord;
layout(location = 3) in vec4 korel_Color;
)";
const char* kFragmentPrelude = "out vec4 korel_FragColor;\n";
// Added to both stages. The names must match those FindUniforms looks up, and shader code may use
// them without declaring them.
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

std::string VariantName(const ShaderSource& s, uint64_t mask)
{
    // For log messages: keywords A, B, C with mask 5 give "A C".
    std::string out;
    for (size_t i = 0; i < s.keywords.size(); ++i)
        if (mask & (uint64_t(1) << i)) out += (out.empty() ? "" : " ") + s.keywords[i];
    return out.empty() ? "<no keywords>" : out;
}

// The prelude ends with a #line so that driver messages give line numbers of the shader file.
std::string StageSource(const ShaderSource& s, uint64_t mask, bool vertex, const std::string& code, int firstLine)
{
    // #version has to come first in GLSL ES. The precision lines are needed because fragment
    // shaders have no default for float and sampler3D has none in either stage.
    std::string src = "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler3D;\n";
    // The defines come before the common and stage code, so #ifdef in both sees them.
    for (size_t i = 0; i < s.keywords.size(); ++i)
        if (mask & (uint64_t(1) << i)) src += "#define " + s.keywords[i] + " 1\n";
    src += vertex ? kVertexPrelude : kFragmentPrelude;
    src += kUniformPrelude;
    // commonLine is 0 when the file has no @common, and then the common text is empty.
    if (s.commonLine) src += "#line " + std::to_string(s.commonLine) + "\n";
    src += s.common;
    src += "#line " + std::to_string(firstLine) + "\n";
    src += code;
    return src;
}

// A compiled stage, or 0 with the driver's message in `log`.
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
        // GL's length includes the terminating null and is 0 without a log; at least one byte
        // keeps the buffer usable.
        std::string msg(size_t(std::max(len, 1)), '\0');
        glGetShaderInfoLog(sh, len, nullptr, msg.data());
        log = Trim(msg);
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

// The linked program of two compiled stages (which it deletes), or 0 with the driver's message in `log`.
GLuint Link(GLuint vs, GLuint fs, std::string& log)
{
    GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    // GL keeps an attached shader until its program goes, so deleting here is fine whether or not
    // linking worked, and callers have no stages left to free.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok) return id;
    GLint len = 0;
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &len);
    std::string msg(size_t(std::max(len, 1)), '\0');
    glGetProgramInfoLog(id, len, nullptr, msg.data());
    glDeleteProgram(id);
    log = Trim(msg);
    return 0;
}

// The built-in uniforms' locations and the shader's own uniforms with the properties they read.
void FindUniforms(Program& prog)
{
    const GLuint id = prog.id;
    // Gives -1 for a uniform the linker removed as unused; GL ignores writes to that location.
    auto loc = [&](const char* n) { return glGetUniformLocation(id, n); };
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
    // Lists only uniforms that survived linking, which can be fewer than the parser found in the
    // text.
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id, GLuint(i), sizeof name, &len, &size, &type, name);
        std::string n(name, size_t(len));
        // Built-ins have their own fields above, so they must not become material properties.
        if (n.rfind("korel_", 0) == 0 || n.rfind("gl_", 0) == 0) continue;
        // GL reports an array as "weights[0]"; cutting at the bracket gives "weights", the name
        // the parser registered.
        if (auto b = n.find('['); b != std::string::npos) n = n.substr(0, b);
        UniformInfo u{glGetUniformLocation(id, n.c_str()), type, size, Shader::PropertyToID(n), -1};
        const std::string suffix = "_TexelSize";
        // "_MainTex_TexelSize" has 18 characters and the suffix 10, so texelSizeOf becomes the id
        // of "_MainTex". The strict comparison keeps a bare "_TexelSize" from yielding an empty
        // name, and -1 marks other uniforms.
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            u.texelSizeOf = Shader::PropertyToID(n.substr(0, n.size() - suffix.size()));
        // Members of uniform blocks are active but have no location, so they are left out.
        if (u.location >= 0) prog.uniforms.push_back(u);
    }
}

}  // namespace

namespace render {

// Returns the cached program of a pass and keyword mask, compiling it on first request. Null means
// a bad pass index, no device, or a variant that failed to build.
Program* GetProgram(ShaderData& s, int pass, uint64_t mask)
{
    // Nothing is cached on this path, so a call made before the device is ready doesn't mark the
    // variant as failed.
    if (pass < 0 || pass >= int(s.source.passes.size()) || !DeviceReady()) return nullptr;
    auto& programs = s.programs[size_t(pass)];
    auto it = programs.find(mask);
    // A failed variant stays cached, so it is neither compiled nor logged again.
    if (it != programs.end()) return it->second.failed ? nullptr : &it->second;
    // The entry is made before compiling so that `report` can mark the failure in it.
    Program& prog = programs[mask];
    const PassSource& p = s.source.passes[size_t(pass)];
    auto report = [&](const std::string& stage, const std::string& log) {
        Log::Error(fmt::format("shader '{}' ({}) pass {} variant [{}]: {} failed: {}", s.source.name, s.source.origin,
                               pass, VariantName(s.source, mask), stage, log));
        prog.failed = true;
        return nullptr;
    };
    std::string log;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, StageSource(s.source, mask, true, p.vertex, p.vertexLine), log);
    if (!vs) return report("vertex compile", log);
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, StageSource(s.source, mask, false, p.fragment, p.fragmentLine), log);
    if (!fs) {
        // Link, which otherwise deletes both stages, isn't reached here.
        glDeleteShader(vs);
        return report("fragment compile", log);
    }
    prog.id = Link(vs, fs, log);
    if (!prog.id) return report("link", log);
    FindUniforms(prog);
    return &prog;
}

}  // namespace render

Shader::Shader(std::unique_ptr<ShaderData> data) : m_data(std::move(data)) { SetName(m_data->source.name); }

Shader::~Shader()
{
    // GL calls need a live device, so without one the programs are not deleted here.
    if (!DeviceReady()) return;
    for (auto& programs : m_data->programs)
        for (auto& [mask, prog] : programs)
            if (prog.id) glDeleteProgram(prog.id);
}

// Parses only; no GL program is made until GetProgram asks for one. A parse error is logged and
// gives an empty Ref.
Ref<Shader> Shader::FromSource(const std::string& source, const std::string& origin)
{
    std::string error;
    auto parsed = ParseShader(source, origin, error);
    if (!parsed) {
        Log::Error("shader file '" + origin + "' " + error);
        return {};
    }
    auto data = std::make_unique<ShaderData>();
    // One program map per pass, since GetProgram indexes by pass. The size must be read before the
    // next line moves the parsed data away.
    data->programs.resize(parsed->passes.size());
    data->source = std::move(*parsed);
    return DeviceAccess::NewShader(std::move(data));
}

Ref<Shader> Shader::Find(const std::string& name)
{
    auto& lib = Library();
    // Also indexes again for an unknown name, so a file added since the last walk is found.
    if (lib.indexedFolder != Resources::folder() || !lib.files.count(name)) IndexShaderFiles();
    // A loaded shader is reused only while it is alive, its name is still indexed and it came from
    // the path now listed; after a folder change the same name may mean another file.
    if (auto l = lib.loaded.find(name); l != lib.loaded.end() && l->second.alive() && lib.files.count(name) &&
                                        DeviceAccess::Data(*l->second).source.origin == lib.files[name])
        return l->second;
    auto it = lib.files.find(name);
    if (it == lib.files.end()) {
        // insert reports whether the key was new, which limits the warning to the first miss.
        if (lib.reportedMissing.insert(Resources::folder() + "\n" + name).second)
            Log::Warning("shader '" + name + "' not found among the resources");
        return {};
    }
    std::ifstream in(it->second, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    auto shader = FromSource(ss.str(), it->second);
    // Failures aren't stored, so the next Find reads the file again and picks up a corrected one.
    if (shader) lib.loaded[name] = shader;
    return shader;
}

int Shader::passCount() const { return int(m_data->source.passes.size()); }
std::string Shader::passName(int pass) const
{
    return pass >= 0 && pass < passCount() ? m_data->source.passes[size_t(pass)].name : std::string();
}
// The first pass with the name wins; -1 means none.
int Shader::FindPass(const std::string& n) const
{
    for (int i = 0; i < passCount(); ++i)
        if (m_data->source.passes[size_t(i)].name == n) return i;
    return -1;
}
const std::vector<std::string>& Shader::keywords() const { return m_data->source.keywords; }
bool Shader::HasProperty(int id) const
{
    const auto& props = m_data->source.properties;
    // Needs the sorted ids the parser leaves. It answers for uniforms declared in the text, even
    // those a given variant doesn't use.
    return std::binary_search(props.begin(), props.end(), id);
}
bool Shader::isSupported() const { return DeviceReady(); }

namespace render {

Ref<Shader> DeviceAccess::NewShader(std::unique_ptr<ShaderData> data)
{
    // The constructor is private to the engine, so the shader is made here and handed to the store.
    std::unique_ptr<Shader> shader(new Shader(std::move(data)));
    // Taken before the move, which leaves `shader` empty.
    Shader* raw = shader.get();
    ObjectStore::Adopt(std::move(shader));
    return Ref<Shader>(raw);
}

int TestAccess::CompiledVariantCount(const Shader& shader)
{
    int n = 0;
    for (auto& programs : DeviceAccess::Data(shader).programs)
        for (auto& [mask, prog] : programs)
            if (prog.id) ++n;
    return n;
}

}  // namespace render

// Shader-variant collections.

namespace {
bool SameVariant(const ShaderVariantCollection::ShaderVariant& a, const ShaderVariantCollection::ShaderVariant& b)
{
    if (!(a.shader == b.shader)) return false;
    // Sets make order and repeats irrelevant: "A B" and "B A A" are the same variant.
    std::set<std::string> ka(a.keywords.begin(), a.keywords.end()), kb(b.keywords.begin(), b.keywords.end());
    return ka == kb;
}
}  // namespace

bool ShaderVariantCollection::Add(const ShaderVariant& v)
{
    // Refuses a dead shader and a variant already present, so entries stay unique and Remove needs
    // to erase only one.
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
    // Counts distinct shader objects, however many variants each has.
    std::set<const void*> shaders;
    for (auto& e : m_entries) shaders.insert(e.variant.shader.get());
    return int(shaders.size());
}

int ShaderVariantCollection::variantCount() const { return int(m_entries.size()); }

bool ShaderVariantCollection::isWarmedUp() const
{
    // A dead shader can't be compiled, so its entry must not hold this back. An empty collection
    // counts as warmed up.
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& e) { return e.warmed || !e.variant.shader.alive(); });
}

int ShaderVariantCollection::warmedUpVariantCount() const
{
    // Leaves out dead entries that were never warmed: with two warmed entries and one such dead
    // one this gives 2 while isWarmedUp is true.
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.warmed; }));
}

// A budget of one per entry is enough to reach them all.
void ShaderVariantCollection::WarmUp() { WarmUpProgressively(int(m_entries.size())); }

// The budget counts variants, each with all its passes, and skipped entries cost nothing. With 5
// live entries and a budget of 2, three calls handle 2, 2 and 1, and the third returns true.
bool ShaderVariantCollection::WarmUpProgressively(int budget)
{
    for (auto& e : m_entries) {
        if (budget <= 0) break;
        if (e.warmed || !e.variant.shader.alive()) continue;
        ShaderData& data = DeviceAccess::Data(*e.variant.shader);
        // Uses the entry's own keywords only, so globals enabled at the time don't change what is
        // compiled.
        const uint64_t mask = KeywordMask(data.source, e.variant.keywords);
        // A variant that fails to compile counts as done: it is reported once and never retried.
        for (int p = 0; p < int(data.source.passes.size()); ++p) GetProgram(data, p, mask);
        e.warmed = true;
        --budget;
    }
    return isWarmedUp();
}

}  // namespace korel
