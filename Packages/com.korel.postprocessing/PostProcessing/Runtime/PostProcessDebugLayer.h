#pragma once
// What the stack ran in a layer's last frame, for inspection while developing.
#include <string>
#include <vector>

namespace PostProcessing {

class PostProcessDebugLayer {
public:
    void OnEnable();
    void OnDisable();
    bool enabled() const { return m_Enabled; }
    // A new frame's record starts.
    void BeginFrame();
    void RecordEffect(const std::string& typeName);
    // The effects that ran in the last frame, in order ("Uber" for the final combined pass).
    const std::vector<std::string>& effectsRun() const { return m_EffectsRun; }

private:
    bool m_Enabled = false;
    std::vector<std::string> m_EffectsRun;
};

}  // namespace PostProcessing
