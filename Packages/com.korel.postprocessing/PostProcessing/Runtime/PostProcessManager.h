#pragma once
// The volume manager: the volumes of the scene, the per-layer blend of their profiles, and the global switch
// that turns every post-processing layer off and on again.
#include <korel/core/Object.h>

#include <vector>

namespace korel {
class Camera;
}

namespace PostProcessing {

class PostProcessLayer;
class PostProcessVolume;

class PostProcessManager {
public:
    static PostProcessManager& instance();

    // Keep the common effect running whatever its settings say; the game's logic sets them.
    static bool IsActionEditorMode;
    static bool IsInBattle;

    bool SupportGlobalPostProcess() const { return m_SupportGlobalPostProcess; }
    // Writing a new value switches every layer off (false) or back on (true); the current value does nothing.
    void SetSupportGlobalPostProcess(bool value);
    void EnableGlobalPostProcess();
    void DisableGlobalPostProcess();
    void AddActivePostProcessLayer(PostProcessLayer* layer);
    void AddDeactivePostProcessLayer(PostProcessLayer* layer);
    void RemoveActivePostProcessLayer(PostProcessLayer* layer);
    const std::vector<korel::Ref<PostProcessLayer>>& activePostProcessLayers() const { return m_ActivePostProcessLayers; }
    const std::vector<korel::Ref<PostProcessLayer>>& deactivePostProcessLayers() const { return m_DeactivePostProcessLayers; }

    void Register(PostProcessVolume* volume);
    void Unregister(PostProcessVolume* volume);
    // The enabled volumes whose object's layer is in `mask`, by priority (lowest first; equal priorities in
    // registration order).
    std::vector<PostProcessVolume*> GetActiveVolumes(int mask) const;

    // Blends the layer's settings for this frame: defaults, then every volume that reaches the layer's trigger
    // in priority order, each parameter through its Interp.
    void UpdateSettings(PostProcessLayer& layer, korel::Camera* camera);

    // The switch on, the lists and volumes empty, both flags off, no common-effect callbacks, the broker's and the
    // format table's state forgotten. The engine's shutdown does the same, reporting callbacks left registered.
    static void ResetStatics();

private:
    std::vector<korel::Ref<PostProcessLayer>> m_ActivePostProcessLayers;
    std::vector<korel::Ref<PostProcessLayer>> m_DeactivePostProcessLayers;
    bool m_SupportGlobalPostProcess = true;
    std::vector<korel::Ref<PostProcessVolume>> m_Volumes;
};

}  // namespace PostProcessing
