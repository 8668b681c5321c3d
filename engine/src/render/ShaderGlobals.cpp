// Process-wide shader state: property names and ids, global keywords, and global property values.
#include "render/Internal.h"

#include <korel/Engine.h>
#include <korel/render/Shader.h>

#include <algorithm>
#include <set>
#include <unordered_map>

namespace korel {

using namespace render;

namespace {

// Keeps the process-wide shader state in one lazily built object that the functions here reach
// through G(). PropertyToID hands out one id per property name and global values are stored under
// those ids, so the setters and getters that take a name first turn it into an id. KeywordMask
// folds enabled keywords into the bit mask that selects a shader variant. ResetGlobalState drops
// keywords and values but leaves names and ids, because parsed shaders and linked programs keep
// ids.
struct GlobalState {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
    std::set<std::string> keywords;
    PropertyValues values;
};
GlobalState& G()
{
    // Allocated on first use and not deleted, so static objects elsewhere can reach it during
    // start-up and shutdown.
    static auto* g = new GlobalState();
    return *g;
}

}  // namespace

namespace render {

uint64_t KeywordMask(const ShaderSource& s, const Material* mat)
{
    uint64_t mask = 0;
    auto& g = G();
    // Bit i stands for the shader's i-th keyword: with keywords A, B, C, A enabled globally and C
    // on the material, the mask is 5. An enabled keyword the shader doesn't declare sets no bit.
    for (size_t i = 0; i < s.keywords.size(); ++i)
        if (g.keywords.count(s.keywords[i]) || (mat && mat->IsKeywordEnabled(s.keywords[i]))) mask |= uint64_t(1) << i;
    return mask;
}

// Counts only the given list, not global or material keywords, so warm-up can name an exact
// variant.
uint64_t KeywordMask(const ShaderSource& s, const std::vector<std::string>& keywords)
{
    uint64_t mask = 0;
    for (size_t i = 0; i < s.keywords.size(); ++i)
        if (std::find(keywords.begin(), keywords.end(), s.keywords[i]) != keywords.end()) mask |= uint64_t(1) << i;
    return mask;
}

const PropertyValue* GlobalValue(int id) { return G().values.Find(id); }

}  // namespace render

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
void Shader::SetGlobalTexture(int id, Texture* tex) { G().values.byId[id] = PropertyValue::OfTexture(tex); }
// Asking for an unknown name also gives it an id.
Texture* Shader::GetGlobalTexture(const std::string& name) { return GetGlobalTexture(PropertyToID(name)); }
Texture* Shader::GetGlobalTexture(int id) { return PropertyValue::TextureOf(GlobalValue(id)); }
void Shader::SetGlobalVector(const std::string& name, Vector4 v) { SetGlobalVector(PropertyToID(name), v); }
void Shader::SetGlobalVector(int id, Vector4 v) { G().values.byId[id] = PropertyValue::OfVector(v); }
Vector4 Shader::GetGlobalVector(const std::string& name) { return GetGlobalVector(PropertyToID(name)); }
Vector4 Shader::GetGlobalVector(int id) { return PropertyValue::VectorOf(GlobalValue(id)); }
void Shader::SetGlobalFloat(const std::string& name, float v) { SetGlobalFloat(PropertyToID(name), v); }
void Shader::SetGlobalFloat(int id, float f) { G().values.byId[id] = PropertyValue::OfFloat(f); }
// Reads x of the value's vector form, so there is no separate float lookup.
float Shader::GetGlobalFloat(int id) { return GetGlobalVector(id).x; }
void Shader::SetGlobalMatrix(const std::string& name, const Matrix4x4& m) { SetGlobalMatrix(PropertyToID(name), m); }
void Shader::SetGlobalMatrix(int id, const Matrix4x4& m) { G().values.byId[id] = PropertyValue::OfMatrix(m); }
void Shader::ResetGlobalState()
{
    G().keywords.clear();
    G().values.byId.clear();
}

namespace {
const EngineReset s_reset([] { Shader::ResetGlobalState(); });
}  // namespace

}  // namespace korel
