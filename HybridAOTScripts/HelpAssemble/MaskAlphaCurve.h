#pragma once
#include <korel/core/Component.h>
#include <korel/core/AnimationCurve.h>
#include <korel/render/Material.h>

#include <memory>

// Fades its mesh's own material along `curve`: once started by Add, every fixed step advances the run time by
// the fixed step length and writes the curve's value there, clamped to [0, 1], to "_Alpha", until the run
// length is passed.
class MaskAlphaCurve : public korel::Component {
public:
    std::string TypeName() const override { return "MaskAlphaCurve"; }

    std::shared_ptr<korel::AnimationCurve> curve;  // alpha over run time in seconds

    // Starts or re-arms a run of `totalTime` seconds and sets "_Color" to `descl`. The run time is not reset.
    // Throws when the object has no mesh renderer (the run is armed all the same).
    void Add(float totalTime, korel::Color descl);

    korel::Ref<korel::Material> mat;  // the renderer's own material instance, taken by Add
    float alpha = 1;                  // the last alpha written

    void FixedUpdate() override;

private:
    void RefreshAdd();
    void Destroy();  // forgets the material without destroying it

    float addtime = 0.4f;
    float curTime = 0;
    bool badd = false;
};
