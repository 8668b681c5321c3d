/*
 * Holds the inputs of a draw: a shader, values keyed by property id, and a set of local keywords.
 * The overloads that take a name turn it into an id through Shader::PropertyToID and forward to
 * the id versions, so both reach the same value. Integer and colour setters forward in turn to the
 * float and vector ones. Keywords are kept as plain strings, apart from the values.
 */
#pragma once
#include <korel/core/Math.h>
#include <korel/render/Shader.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace korel {

class Texture;
namespace render {
struct DeviceAccess;
struct PropertyValues;
}  // namespace render

// A shader with property values and local keywords.
class Material : public Object {
public:
    explicit Material(Ref<Shader> shader);
    // A copy of another material: shader, values and keywords (named like it).
    explicit Material(const Material& source);
    // Defined out of line because PropertyValues is only forward-declared here, and the unique_ptr
    // needs the complete type to delete it.
    ~Material() override;
    std::string TypeName() const override { return "Material"; }

    Ref<Shader> shader() const { return m_shader; }
    // Replaces only the reference; values and keywords set earlier stay on the material. With a
    // null shader, passCount() gives 0.
    void SetShader(Ref<Shader> s) { m_shader = std::move(s); }
    int passCount() const { return m_shader ? m_shader->passCount() : 0; }
    int renderQueue = 2000;  // 2500 and above draw after the opaque queue, back to front

    bool HasProperty(int nameID) const;
    bool HasProperty(const std::string& name) const { return HasProperty(Shader::PropertyToID(name)); }

    void SetFloat(int nameID, float v);
    void SetFloat(const std::string& name, float v) { SetFloat(Shader::PropertyToID(name), v); }
    // Stored as a float, so whole numbers are exact only up to 16777216 in magnitude: 16777217
    // comes back as 16777216.
    void SetInt(int nameID, int v) { SetFloat(nameID, float(v)); }
    void SetInt(const std::string& name, int v) { SetFloat(name, float(v)); }
    void SetVector(int nameID, Vector4 v);
    void SetVector(const std::string& name, Vector4 v) { SetVector(Shader::PropertyToID(name), v); }
    void SetColor(int nameID, Color c) { SetVector(nameID, Vector4(c)); }
    void SetColor(const std::string& name, Color c) { SetColor(Shader::PropertyToID(name), c); }
    void SetMatrix(int nameID, const Matrix4x4& m);
    void SetMatrix(const std::string& name, const Matrix4x4& m) { SetMatrix(Shader::PropertyToID(name), m); }
    void SetTexture(int nameID, Texture* tex);
    void SetTexture(const std::string& name, Texture* tex) { SetTexture(Shader::PropertyToID(name), tex); }

    float GetFloat(int nameID) const;
    float GetFloat(const std::string& name) const { return GetFloat(Shader::PropertyToID(name)); }
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    int GetInt(int nameID) const { return int(GetFloat(nameID)); }
    Vector4 GetVector(int nameID) const;
    Vector4 GetVector(const std::string& name) const { return GetVector(Shader::PropertyToID(name)); }
    Color GetColor(int nameID) const;
    Color GetColor(const std::string& name) const { return GetColor(Shader::PropertyToID(name)); }
    Matrix4x4 GetMatrix(int nameID) const;
    Texture* GetTexture(int nameID) const;
    Texture* GetTexture(const std::string& name) const { return GetTexture(Shader::PropertyToID(name)); }

    // "_Color" and "_MainTex".
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }
    Texture* mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(Texture* t) { SetTexture("_MainTex", t); }

    // Accepts any string without checking it against the shader's list; enabling a keyword twice
    // has no further effect.
    void EnableKeyword(const std::string& keyword) { m_keywords.insert(keyword); }
    void DisableKeyword(const std::string& keyword) { m_keywords.erase(keyword); }
    // Looks at this material's own set only, so a keyword that is on globally can still give
    // false.
    bool IsKeywordEnabled(const std::string& keyword) const { return m_keywords.count(keyword) > 0; }
    // A copy in sorted order, not in the order of enabling.
    std::vector<std::string> shaderKeywords() const { return {m_keywords.begin(), m_keywords.end()}; }
    // Replaces the whole set: keywords missing from the list go off, and duplicates collapse into
    // one.
    void SetShaderKeywords(const std::vector<std::string>& keywords) { m_keywords = {keywords.begin(), keywords.end()}; }
    void CopyPropertiesFromMaterial(const Material& other);

    // A material from a resource file "<name>.mat" (JSON: {"shader": name, "renderQueue": n, "keywords": [...],
    // "floats": {name: n}, "colors"/"vectors": {name: [x, y, z, w]}, "textures": {name: texture resource}}).
    static Ref<Material> FromJson(const nlohmann::json& j, const std::string& origin);

private:
    friend struct render::DeviceAccess;
    Ref<Shader> m_shader;
    // Sole owner of the values, which rules out a default member-wise copy; the copy constructor
    // has to be written by hand.
    std::unique_ptr<render::PropertyValues> m_values;
    std::set<std::string> m_keywords;
};

}  // namespace korel
