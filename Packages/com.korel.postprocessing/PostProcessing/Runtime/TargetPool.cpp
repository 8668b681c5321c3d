/*
 * Hands out shader property ids in call order; the pool grows only when a frame asks for more than
 * any before.
 */
#include "TargetPool.h"

#include <korel/render/Shader.h>

namespace PostProcessing {

TargetPool::TargetPool(std::string cameraName) : mCurCameraName(std::move(cameraName)) {}

int TargetPool::Get()
{
    if (m_Current == m_Pool.size())
        m_Pool.push_back(korel::Shader::PropertyToID(mCurCameraName + "_TargetPool" + std::to_string(m_Pool.size())));
    return m_Pool[m_Current++];
}

}  // namespace PostProcessing
