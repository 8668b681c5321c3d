#pragma once
// Shader property ids for the layer's intermediate targets, named after the layer's camera object so that two
// cameras never share a target name.
#include <string>
#include <vector>

namespace PostProcessing {

class TargetPool {
public:
    explicit TargetPool(std::string cameraName);
    // The next id of this frame: entry i is the id of mCurCameraName + "_TargetPool" + i.
    int Get();
    // Every id of the pool is free again (start of a frame).
    void Reset() { m_Current = 0; }
    const std::string& cameraName() const { return mCurCameraName; }

private:
    std::string mCurCameraName;
    std::vector<int> m_Pool;
    size_t m_Current = 0;
};

}  // namespace PostProcessing
