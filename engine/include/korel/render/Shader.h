#pragma once
// Shaders: files of our own format holding GLSL ES 3.00 code, found by name among the package's resources.
//
// Where shaders are found: every file ending in ".shader" anywhere under the resources folder
// (Resources::folder(), e.g. Data/Resources/Shaders/Bloom.shader). A shader's name is the one its "@shader"
// line gives, not the file name. Shader::Find(name) and Resources::Load<Shader>(name) look it up and give the
// same object for a name while it lives.
//
// File format: lines; a line whose first non-blank characters are "@" is a directive, every other line is
// GLSL code of the section opened last. "//" comments are GLSL's own; blank lines anywhere are fine.
//
//   @shader Bloom                       name (required, first directive; may contain '/' and blanks)
//   @keywords HDR_ON HQ_BLOOM           keywords that select variants (any number of such lines)
//   @common                             GLSL put before both stages of every pass (uniforms, functions);
//                                       at most one, before the first @pass
//   ...
//   @pass Setup                         starts a pass (the name is optional); passes are numbered from 0
//   @blend Off                          or "@blend SRC DST" or "@blend SRC DST SRCA DSTA" with factors
//                                       One Zero SrcColor OneMinusSrcColor SrcAlpha OneMinusSrcAlpha
//                                       DstColor OneMinusDstColor DstAlpha OneMinusDstAlpha (default Off)
//   @ztest LEqual                       Less LEqual Equal GEqual Greater NotEqual Always Never (default LEqual)
//   @zwrite On                          On or Off (default On)
//   @cull Back                          Back, Front or Off (default Back)
//   @colormask RGBA                     any of R G B A, or 0 (default RGBA)
//   @vertex                             the pass's vertex stage: code with a main()
//   ...
//   @fragment                           the pass's fragment stage: code with a main() writing korel_FragColor
//   ...
//   @pass Down0                         the next pass, and so on
//
// Directives before the first "@pass" (other than @shader, @keywords and @common) set the defaults of every pass.
// Each stage is compiled as: "#version 300 es", precision highp float and int (and sampler3D), one
// "#define KEYWORD" line for each of the shader's keywords that is on, the built-in declarations below, the
// @common code, then the stage code. A variant (a set of keywords that are on) is compiled when it is first
// drawn with, or by warm-up; compile or link errors are logged with the shader, pass, keywords and the
// driver's message, and that pass then draws nothing.
//
// A keyword is on for a draw when the material has it on or it is on globally (Shader::EnableKeyword); only
// the keywords that the shader lists count.
//
// Built-in declarations (do not declare them again):
//   vertex stage:   in vec4 korel_Vertex;    position (w = 1)
//                   in vec3 korel_Normal;
//                   in vec2 korel_TexCoord;  first texture coordinates
//                   in vec4 korel_Color;     vertex colour (white when the mesh has none)
//   fragment stage: out vec4 korel_FragColor;
//   both stages:    uniform mat4 korel_ObjectToWorld, korel_WorldToObject, korel_MatrixV, korel_MatrixP,
//                   korel_MatrixVP, korel_MatrixMVP;
//                   uniform vec4 korel_ScreenParams;   (target width, target height, 1 + 1/width, 1 + 1/height)
//                   uniform vec4 korel_Time;           (t / 20, t, 2t, 3t), t = time since start-up
//                   uniform vec4 korel_WorldSpaceCameraPos;
// Full-screen passes draw a quad with korel_Vertex.xy in [-1, 1], korel_TexCoord in [0, 1] (0 at the bottom)
// and every matrix the identity, so "gl_Position = korel_MatrixMVP * korel_Vertex;" serves meshes and passes.
//
// Other uniforms are the shader's properties, set by name on materials or globally (material first, then
// global). A sampler that nothing sets reads (0, 0, 0, 0). For a sampler X, a "uniform vec4 X_TexelSize;"
// receives (1 / width, 1 / height, width, height) of the texture bound to X. Blits bind their source texture
// as "_MainTex".
//
// Bad files (no @shader line, code outside a section, an unknown directive or value, a pass without both
// stages) are not loaded: the error is logged as "shader file 'PATH' line N: what is wrong".
#include <korel/core/Math.h>
#include <korel/core/Object.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korel {

class Texture;
namespace render {
struct DeviceAccess;
struct ShaderData;
}  // namespace render

class Shader : public Object {
public:
    // Parses shader source; none (logged) when the text is bad. `origin` names the text in log lines.
    static Ref<Shader> FromSource(const std::string& source, const std::string& origin = "<source>");
    // Looks a shader up by name among the resources; none when there is none (logged once per name).
    static Ref<Shader> Find(const std::string& name);

    ~Shader() override;
    std::string TypeName() const override { return "Shader"; }

    int passCount() const;
    std::string passName(int pass) const;
    int FindPass(const std::string& passName) const;  // -1 when absent
    const std::vector<std::string>& keywords() const;  // the keywords the shader lists
    bool HasProperty(int nameID) const;                // declared as a uniform in its code
    bool isSupported() const;                          // the device is up

    // The name-to-property-id service: the same name always gives the same id in a process.
    static int PropertyToID(const std::string& name);
    static std::string IDToName(int id);

    // Global shader state.
    static void EnableKeyword(const std::string& keyword);
    static void DisableKeyword(const std::string& keyword);
    static bool IsKeywordEnabled(const std::string& keyword);
    static std::vector<std::string> enabledGlobalKeywords();
    static void SetGlobalTexture(const std::string& name, Texture* tex);
    static void SetGlobalTexture(int nameID, Texture* tex);
    static Texture* GetGlobalTexture(const std::string& name);
    static Texture* GetGlobalTexture(int nameID);
    static void SetGlobalVector(const std::string& name, Vector4 v);
    static void SetGlobalVector(int nameID, Vector4 v);
    static Vector4 GetGlobalVector(const std::string& name);
    static Vector4 GetGlobalVector(int nameID);
    static void SetGlobalColor(const std::string& name, Color c) { SetGlobalVector(name, Vector4(c)); }
    static void SetGlobalColor(int nameID, Color c) { SetGlobalVector(nameID, Vector4(c)); }
    static void SetGlobalFloat(const std::string& name, float v);
    static void SetGlobalFloat(int nameID, float v);
    static float GetGlobalFloat(int nameID);
    static void SetGlobalMatrix(const std::string& name, const Matrix4x4& m);
    static void SetGlobalMatrix(int nameID, const Matrix4x4& m);
    // Clears every global keyword, texture and value (tests).
    static void ResetGlobalState();

private:
    friend struct render::DeviceAccess;
    explicit Shader(std::unique_ptr<render::ShaderData> data);
    std::unique_ptr<render::ShaderData> m_data;
};

// A set of shader variants to compile ahead of their first use.
class ShaderVariantCollection : public Object {
public:
    struct ShaderVariant {
        Ref<Shader> shader;
        std::vector<std::string> keywords;
    };
    std::string TypeName() const override { return "ShaderVariantCollection"; }

    bool Add(const ShaderVariant& variant);     // false when already there or without a shader
    bool Remove(const ShaderVariant& variant);
    bool Contains(const ShaderVariant& variant) const;
    void Clear();
    int shaderCount() const;
    int variantCount() const;

    // Every variant (all its passes) compiled.
    bool isWarmedUp() const;
    void WarmUp();
    // Compiles at most `variantCount` variants that are not yet compiled; true when the collection is warmed up
    // after the call.
    bool WarmUpProgressively(int variantCount);
    int warmedUpVariantCount() const;

private:
    struct Entry {
        ShaderVariant variant;
        bool warmed = false;
    };
    std::vector<Entry> m_entries;
};

}  // namespace korel
