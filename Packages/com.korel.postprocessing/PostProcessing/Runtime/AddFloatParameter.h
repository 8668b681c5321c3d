#pragma once
#include "ParameterOverride.h"

namespace PostProcessing {

// A float whose volumes add to it, each by its weight, instead of blending towards their value.
class AddFloatParameter final : public FloatParameter {
public:
    using FloatParameter::FloatParameter;
    void Interp(float from, float to, float t) override { value = from + to * t; }
};

}  // namespace PostProcessing
