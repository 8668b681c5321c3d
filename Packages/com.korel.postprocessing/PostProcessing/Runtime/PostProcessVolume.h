#pragma once
// A volume applies its profile to the layers whose volume mask holds its object's layer: everywhere when global,
// else inside its box (centre and size in the object's local space) and, fading out, up to `blendDistance`
// outside it.
#include "PostProcessProfile.h"

#include <korel/core/Component.h>
#include <korel/core/Math.h>

namespace PostProcessing {

class PostProcessVolume : public korel::Component {
public:
    std::string TypeName() const override { return "PostProcessVolume"; }
    bool RunsInEditor() const override { return true; }

    korel::Ref<PostProcessProfile> sharedProfile;
    bool isGlobal = false;
    korel::Vector3 center{0, 0, 0};
    korel::Vector3 size{1, 1, 1};
    float blendDistance = 0.0f;
    float weight = 1.0f;    // 0 to 1
    float priority = 0.0f;  // higher volumes apply later, over lower ones

    void OnEnable() override;
    void OnDisable() override;

    // Distance in world units from `point` to the box (0 inside).
    float DistanceTo(const korel::Vector3& point) const;
};

}  // namespace PostProcessing
