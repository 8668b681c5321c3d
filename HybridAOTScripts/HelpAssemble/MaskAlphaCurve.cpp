/*
 * Drives a material's alpha from a curve in fixed-step time. Add stores the run length, raises the
 * running flag and takes the renderer's material; FixedUpdate then hands each step to RefreshAdd,
 * which lowers the flag once the accumulated time exceeds that length. Scene data can supply the
 * curve, a material and the starting alpha.
 */
#include "HelpAssemble/MaskAlphaCurve.h"

#include "HelpAssemble/ShaderKeyword.h"

#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/render/Mesh.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/time/Time.h>

#include <algorithm>

void MaskAlphaCurve::Add(float totalTime, korel::Color descl)
{
    addtime = totalTime;
    badd = true;
    auto* renderer = GetComponent<korel::MeshRenderer>();
    if (!renderer) throw korel::MissingReferenceError("MaskAlphaCurve.Add: '" + gameObject()->name() + "' has no MeshRenderer");
    mat = korel::RefTo(renderer->material());
    mat->SetColor(ShaderKeyword::_colorId, descl);
}

void MaskAlphaCurve::FixedUpdate()
{
    if (mat.alive() && badd) RefreshAdd();
}

void MaskAlphaCurve::RefreshAdd()
{
    curTime += korel::Time::fixedDeltaTime();
    // The comparison is strict, so a step landing exactly on the end still writes. From 0 with
    // addtime 0.5 and steps of 0.25, the steps at 0.25 and 0.5 write and the one at 0.75 stops the
    // run, leaving the last alpha in place.
    if (curTime > addtime) {
        badd = false;
        return;
    }
    if (!curve) return;  // nothing to follow: the run only keeps time
    float value = curve->Evaluate(curTime);
    alpha = value < 0 ? 0.0f : std::min(value, 1.0f);
    mat->SetFloat(ShaderKeyword::_AlphaId, alpha);
}

void MaskAlphaCurve::Destroy() { mat.reset(); }

KOREL_REGISTER_COMPONENT(MaskAlphaCurve, "MaskAlphaCurve", [](auto& f) {
    f.Custom("curve", [](MaskAlphaCurve& c, const nlohmann::json& j, const korel::SceneReadContext&) {
        c.curve = korel::CurveFromJson(j);
    });
    f.Custom("mat", [](MaskAlphaCurve& c, const nlohmann::json& j, const korel::SceneReadContext&) {
        c.mat = j.is_null() ? korel::Ref<korel::Material>() : korel::Resources::Load<korel::Material>(j.get<std::string>());
    });
    f.Field("alpha", &MaskAlphaCurve::alpha);
});
