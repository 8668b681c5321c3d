#pragma once
#include <korel/core/Component.h>

namespace VarnelShading {

// Spins its object about its own up axis; play only.
class ObjectRotating : public korel::Component {
public:
    std::string TypeName() const override { return "ObjectRotating"; }

    // Degrees per second of scaled game time; negative spins the other way.
    float Angle = 60.0f;

    void Update() override;
};

}  // namespace VarnelShading
