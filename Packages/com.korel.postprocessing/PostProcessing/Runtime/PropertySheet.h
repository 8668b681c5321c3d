#pragma once
// A material per shader for the stack's passes, made once and kept by the factory.
#include <korel/render/Material.h>

#include <map>
#include <memory>

namespace PostProcessing {

class PropertySheet {
public:
    explicit PropertySheet(korel::Ref<korel::Material> material) : m_material(std::move(material)) {}
    korel::Material* material() const { return m_material.get(); }
    korel::Material& properties() const { return *m_material; }
    void EnableKeyword(const std::string& k) { m_material->EnableKeyword(k); }
    void DisableKeyword(const std::string& k) { m_material->DisableKeyword(k); }
    void ClearKeywords() { m_material->SetShaderKeywords({}); }

private:
    korel::Ref<korel::Material> m_material;
};

class PropertySheetFactory {
public:
    PropertySheetFactory() = default;
    ~PropertySheetFactory() { Release(); }
    PropertySheetFactory(const PropertySheetFactory&) = delete;
    PropertySheetFactory& operator=(const PropertySheetFactory&) = delete;
    // The sheet of `shader` (none for no shader).
    PropertySheet* Get(korel::Shader* shader);
    void Release();

private:
    std::map<korel::Shader*, std::pair<korel::Ref<korel::Shader>, std::unique_ptr<PropertySheet>>> m_sheets;
};

}  // namespace PostProcessing
