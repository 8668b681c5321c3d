/*
 * Tracks the volumes and layers, and computes each layer's settings for the frame. UpdateSettings
 * resets a layer and then lays the reaching volumes' profiles over it in ascending priority, so
 * higher priorities are applied last. The global switch moves layers from the active list to a
 * parked one by disabling them, and enables the parked ones again later. The lists hold references
 * that may outlive their objects, so entries are tested with alive() before they are dereferenced.
 */
#include "PostProcessManager.h"

#include "Effects/CommonEffect.h"
#include "PostProcessLayer.h"
#include "PostProcessVolume.h"
#include "RenderTextureProxy.h"
#include "RuntimeUtilities.h"

#include <korel/Engine.h>
#include <korel/core/GameObject.h>
#include <korel/core/Transform.h>
#include <korel/render/Camera.h>

#include <algorithm>

namespace PostProcessing {

using namespace korel;

bool PostProcessManager::IsActionEditorMode = false;
bool PostProcessManager::IsInBattle = false;

PostProcessManager& PostProcessManager::instance()
{
    // Allocated once and not deleted, so the instance stays usable while other statics are being
    // destroyed.
    static auto* s = new PostProcessManager();
    return *s;
}

void PostProcessManager::SetSupportGlobalPostProcess(bool value)
{
    if (value == m_SupportGlobalPostProcess) return;
    // Stored before the layers are switched, so a hook that reads the switch meanwhile sees the
    // new value.
    m_SupportGlobalPostProcess = value;
    if (value)
        EnableGlobalPostProcess();
    else
        DisableGlobalPostProcess();
}

void PostProcessManager::DisableGlobalPostProcess()
{
    const int count = int(m_ActivePostProcessLayers.size());
    for (int i = count - 1; i >= 0; --i) {
        // The disable hook removes the layer from the active list; from the last index down the lower ones
        // stay where they are. A hook may also have shrunk the list further.
        if (i >= int(m_ActivePostProcessLayers.size())) continue;
        // A copy of the reference, because the disable hook may erase the list entry while the
        // layer is still in use here.
        Ref<PostProcessLayer> layer = m_ActivePostProcessLayers[size_t(i)];
        if (!layer.alive()) continue;
        // Walking backwards parks the layers in reverse: active A, B, C become C, B, A, and are
        // enabled again in that order.
        m_DeactivePostProcessLayers.push_back(layer);
        layer->SetEnabled(false);
    }
}

void PostProcessManager::EnableGlobalPostProcess()
{
    // Walk a copy: a layer enabled while the switch is off (a direct call) would add to the list.
    auto layers = std::move(m_DeactivePostProcessLayers);
    // Guarantees an empty list after the move, before enable hooks can add to it.
    m_DeactivePostProcessLayers.clear();
    for (auto& layer : layers)
        if (layer.alive()) layer->SetEnabled(true);
}

void PostProcessManager::AddActivePostProcessLayer(PostProcessLayer* layer) { m_ActivePostProcessLayers.push_back(RefTo(layer)); }

void PostProcessManager::AddDeactivePostProcessLayer(PostProcessLayer* layer)
{
    m_DeactivePostProcessLayers.push_back(RefTo(layer));
}

void PostProcessManager::RemoveActivePostProcessLayer(PostProcessLayer* layer)
{
    auto& v = m_ActivePostProcessLayers;
    auto it = std::find_if(v.begin(), v.end(), [&](const Ref<PostProcessLayer>& r) { return r.isSet() && r == RefTo(layer); });
    // Erases the first match only, so a layer added twice needs two removals; one that is not
    // listed is ignored.
    if (it != v.end()) v.erase(it);
}

void PostProcessManager::Register(PostProcessVolume* volume)
{
    // Keeps a volume listed once; registering it again moves it to the end, behind others of equal
    // priority.
    Unregister(volume);
    m_Volumes.push_back(RefTo(volume));
}

void PostProcessManager::Unregister(PostProcessVolume* volume)
{
    auto& v = m_Volumes;
    // Also sweeps out the entries of destroyed volumes.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Ref<PostProcessVolume>& r) { return !r.alive() || r.get() == volume; }),
            v.end());
}

std::vector<PostProcessVolume*> PostProcessManager::GetActiveVolumes(int mask) const
{
    std::vector<PostProcessVolume*> out;
    // The `& 31` keeps the shift inside 32 bits, and unsigned arithmetic keeps bit 31 well
    // defined. Layer 5 tests bit 0x20 of the mask.
    for (auto& v : m_Volumes)
        if (v.alive() && v->isActiveAndEnabled() && (uint32_t(mask) & (1u << (v->gameObject()->layer & 31))))
            out.push_back(v.get());
    std::stable_sort(out.begin(), out.end(), [](PostProcessVolume* a, PostProcessVolume* b) { return a->priority < b->priority; });
    return out;
}

void PostProcessManager::UpdateSettings(PostProcessLayer& layer, Camera* camera)
{
    // Without this reset, the blend would start from the previous frame's result.
    layer.ResetSettingsToDefaults();
    Transform* trigger = layer.volumeTrigger ? layer.volumeTrigger : (camera ? camera->transform() : layer.transform());
    const Vector3 at = trigger ? trigger->position() : Vector3{};
    for (PostProcessVolume* volume : GetActiveVolumes(layer.volumeLayer)) {
        if (!volume->sharedProfile.alive() || volume->weight <= 0.0f) continue;
        float interp = std::clamp(volume->weight, 0.0f, 1.0f);
        if (!volume->isGlobal) {
            float distance = volume->DistanceTo(at);
            float blend = std::max(0.0f, volume->blendDistance);
            if (distance > blend) continue;
            // The weight fades linearly with distance: weight 0.8, blend distance 4 and distance 1
            // give 0.8 * (1 - 0.25) = 0.6. A zero blend distance skips the division, and a volume
            // at distance 0 then applies at its full weight.
            if (blend > 0.0f) interp *= 1.0f - distance / blend;
        }
        for (auto& s : volume->sharedProfile->settings)
            if (s->active) layer.OverrideSettings(*s, interp);
    }
}

namespace {
// Everything but the common effect's callbacks, which the engine reports as left behind when they remain.
void ResetStackState()
{
    // Assigns into the existing object, so references from instance() stay valid; the lists are
    // dropped without disabling their layers.
    PostProcessManager::instance() = PostProcessManager();
    PostProcessManager::IsActionEditorMode = false;
    PostProcessManager::IsInBattle = false;
    RenderTextureProxy::ResetStatics();
    TextureFormatUtilities::ResetCache();
}
const EngineReset s_reset(ResetStackState);
}  // namespace

void PostProcessManager::ResetStatics()
{
    ResetStackState();
    CommonEffectRenderer::ResetStatics();
}

}  // namespace PostProcessing
