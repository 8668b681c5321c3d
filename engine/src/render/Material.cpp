/*
 * Holds a material's shader, keywords and property values, and builds materials from JSON. A
 * setter wraps its value in a PropertyValue tagged with its kind and stores it by property id; a
 * getter finds the entry and falls back to a default when it is missing or of another kind. Draws
 * read the same store through DeviceAccess::Find. A loader registered at static initialization
 * turns .mat files into materials through FromJson.
 */
#include "render/Internal.h"

#include <korel/assets/Resources.h>
#include <korel/log/Log.h>
#include <korel/render/Material.h>
#include <korel/render/Texture.h>
#include <korel/scene/Json.h>
#include <korel/scene/JsonParse.h>

namespace korel {

using namespace render;

Material::Material(Ref<Shader> shader) : m_shader(std::move(shader)), m_values(std::make_unique<PropertyValues>())
{
    // Tests the member because the parameter has already been moved from.
    if (m_shader) SetName(m_shader->name());
}

// The copy gets a property store of its own, so later changes to one material do not show in the
// other, while the shader is shared. The base is default constructed, which is why the name is
// copied by hand.
Material::Material(const Material& source)
    : Object(), renderQueue(source.renderQueue), m_shader(source.m_shader),
      m_values(std::make_unique<PropertyValues>(*source.m_values)), m_keywords(source.m_keywords)
{
    SetName(source.name());
}

Material::~Material() = default;

// Asks the shader and not the stored values: a property can be declared but not set, or set but
// not declared.
bool Material::HasProperty(int id) const { return m_shader && m_shader->HasProperty(id); }

// An id holds one value, so a setter replaces an earlier one of any kind: after SetTexture,
// GetFloat on the same id gives 0.
void Material::SetFloat(int id, float f) { m_values->byId[id] = PropertyValue::OfFloat(f); }
void Material::SetVector(int id, Vector4 v) { m_values->byId[id] = PropertyValue::OfVector(v); }
void Material::SetMatrix(int id, const Matrix4x4& m) { m_values->byId[id] = PropertyValue::OfMatrix(m); }
// A null texture still makes an entry, and in a draw that entry hides a global texture with the
// same id.
void Material::SetTexture(int id, Texture* tex) { m_values->byId[id] = PropertyValue::OfTexture(tex); }

float Material::GetFloat(int id) const { return GetVector(id).x; }
Vector4 Material::GetVector(int id) const { return PropertyValue::VectorOf(m_values->Find(id)); }

Color Material::GetColor(int id) const
{
    Vector4 v = GetVector(id);
    return {v.x, v.y, v.z, v.w};
}

Matrix4x4 Material::GetMatrix(int id) const { return PropertyValue::MatrixOf(m_values->Find(id)); }
Texture* Material::GetTexture(int id) const { return PropertyValue::TextureOf(m_values->Find(id)); }

// Replaces all values and keywords instead of merging them. The shader, name and render queue stay
// as they are.
void Material::CopyPropertiesFromMaterial(const Material& other)
{
    *m_values = *other.m_values;
    m_keywords = other.m_keywords;
}

// Gives either a complete material or none: an exception from any step is logged with `origin` and
// ends in an empty reference.
Ref<Material> Material::FromJson(const nlohmann::json& j, const std::string& origin)
{
    try {
        if (!j.is_object() || !j.contains("shader") || !j["shader"].is_string())
            throw std::runtime_error("needs a \"shader\" name");
        auto shader = Shader::Find(j["shader"].get<std::string>());
        if (!shader) throw std::runtime_error("shader '" + j["shader"].get<std::string>() + "' not found");
        auto mat = New<Material>(shader);
        if (j.contains("renderQueue")) mat->renderQueue = JsonInteger<int>(j["renderQueue"]);
        if (j.contains("keywords"))
            for (auto& k : j["keywords"]) mat->EnableKeyword(k.get<std::string>());
        if (j.contains("floats"))
            for (auto& [k, v] : j["floats"].items()) mat->SetFloat(k, v.get<float>());
        // Both groups are read as colours and stored as vectors. A name found in both ends with
        // the value from "vectors", which is read last.
        for (const char* key : {"colors", "vectors"})
            if (j.contains(key))
                for (auto& [k, v] : j[key].items()) mat->SetVector(k, v.get<Color>());
        if (j.contains("textures"))
            for (auto& [k, v] : j["textures"].items()) {
                auto tex = Resources::Load<Texture2D>(v.get<std::string>());
                // Not fatal: the property is set to no texture, and a 2D sampler then reads the
                // empty texture.
                if (!tex) Log::Warning("material '" + origin + "': texture '" + v.get<std::string>() + "' not found");
                mat->SetTexture(k, tex.get());
            }
        return mat;
    } catch (const std::exception& e) {
        Log::Error("material '" + origin + "': " + e.what());
        return {};
    }
}

namespace {
// Exists for its constructor, which registers the loader when the static object below is
// initialized.
struct MaterialLoader {
    MaterialLoader()
    {
        Resources::RegisterLoader<Material>([](const std::string& name) -> Ref<Material> {
            auto path = Resources::FindFile(name, {".mat"});
            // A name without a .mat file gives none without logging an error.
            if (!path) return {};
            auto text = Resources::LoadText(name + ".mat");
            nlohmann::json j;
            try {
                j = ParseJson(text.value_or(""));
            } catch (const nlohmann::json::exception& e) {
                Log::Error("material '" + *path + "': not valid JSON: " + e.what());
                return {};
            }
            auto mat = Material::FromJson(j, *path);
            // Replaces the shader's name, which the constructor gave the material.
            if (mat) mat->SetName(name);
            return mat;
        });
    }
} s_materialLoader;
}  // namespace

namespace render {

PropertyValue PropertyValue::OfFloat(float f)
{
    PropertyValue v;
    v.kind = Kind::Float;
    // Fills every component, so 0.5 reads as (0.5, 0.5, 0.5, 0.5) when asked for as a vector.
    v.v = {f, f, f, f};
    return v;
}

PropertyValue PropertyValue::OfVector(Vector4 vec)
{
    PropertyValue v;
    v.kind = Kind::Vector;
    v.v = vec;
    return v;
}

PropertyValue PropertyValue::OfMatrix(const Matrix4x4& m)
{
    PropertyValue v;
    v.kind = Kind::Matrix;
    v.m = m;
    return v;
}

PropertyValue PropertyValue::OfTexture(korel::Texture* t)
{
    PropertyValue v;
    v.kind = Kind::Texture;
    v.tex = Ref<korel::Texture>(t);
    return v;
}

Vector4 PropertyValue::VectorOf(const PropertyValue* v)
{
    return v && (v->kind == Kind::Float || v->kind == Kind::Vector) ? v->v : Vector4{};
}

Matrix4x4 PropertyValue::MatrixOf(const PropertyValue* v) { return v && v->kind == Kind::Matrix ? v->m : Matrix4x4{}; }

korel::Texture* PropertyValue::TextureOf(const PropertyValue* v)
{
    return v && v->kind == Kind::Texture ? v->tex.get() : nullptr;
}

// The pointer leads into the map. It survives the insertion of other ids, but not the removal of
// its entry or the replacement of the whole store by CopyPropertiesFromMaterial.
const PropertyValue* PropertyValues::Find(int id) const
{
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &it->second;
}

}  // namespace render

}  // namespace korel
