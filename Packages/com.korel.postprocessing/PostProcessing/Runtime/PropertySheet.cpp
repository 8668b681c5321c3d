/*
 * Keeps one material per shader, keyed by the shader's address and paired with a reference that
 * tells whether the entry still belongs to that shader. A returned sheet belongs to the factory
 * and is valid until Release or until its entry is replaced.
 */
#include "PropertySheet.h"

namespace PostProcessing {

using namespace korel;

PropertySheet* PropertySheetFactory::Get(Shader* shader)
{
    if (!shader || shader->IsDestroyed()) return nullptr;
    auto it = m_sheets.find(shader);
    // The address may belong to a shader made after an earlier one was destroyed.
    if (it != m_sheets.end() && it->second.first.alive() && it->second.first.get() == shader)
        return it->second.second.get();
    auto mat = New<Material>(RefTo(shader));
    mat->SetName("PostProcessing " + shader->name());
    mat->hideFlags = HideFlags::DontSave;
    auto& slot = m_sheets[shader];
    // A sheet already here belongs to a dead shader; its material is destroyed before the
    // assignment below drops the sheet. For a new key the slot is still empty.
    if (slot.second) korel::Destroy(slot.second->material());
    slot = {RefTo(shader), std::make_unique<PropertySheet>(mat)};
    return slot.second.get();
}

void PropertySheetFactory::Release()
{
    // Materials are destroyed explicitly before the map lets go of their sheets.
    for (auto& [s, entry] : m_sheets)
        if (entry.second && entry.second->material()) korel::DestroyImmediate(entry.second->material());
    m_sheets.clear();
}

}  // namespace PostProcessing
