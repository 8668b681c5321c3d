/*
 * Collects effect names in running order while enabled; enabling, disabling and each new frame
 * empty the list, so records never mix.
 */
#include "PostProcessDebugLayer.h"

namespace PostProcessing {

void PostProcessDebugLayer::OnEnable()
{
    m_Enabled = true;
    m_EffectsRun.clear();
}

void PostProcessDebugLayer::OnDisable()
{
    m_Enabled = false;
    m_EffectsRun.clear();
}

void PostProcessDebugLayer::BeginFrame() { m_EffectsRun.clear(); }

void PostProcessDebugLayer::RecordEffect(const std::string& typeName)
{
    if (m_Enabled) m_EffectsRun.push_back(typeName);
}

}  // namespace PostProcessing
