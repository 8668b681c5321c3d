#pragma once
// The stack's shaders by role. A resource file "NAME.asset":
//   {"shaders": {"copyStd": "PostProcessing/CopyStd", "uber": "PostProcessing/Uber",
//                "colorGhost": "PostProcessing/ColorGhost"}}
// Each value is a shader's name. A role left empty or naming a missing shader is logged and left out: what
// needs it does not run (without "uber" the built-in effects are left out and the image is only copied).
#include <korel/core/Object.h>
#include <korel/render/Shader.h>

#include <nlohmann/json.hpp>

#include <string>

namespace PostProcessing {

class PostProcessResources : public korel::Object {
public:
    std::string TypeName() const override { return "PostProcessResources"; }

    struct Shaders {
        korel::Ref<korel::Shader> copyStd;    // pass 0: copy; pass 1: copy with NaN and infinity removed
        korel::Ref<korel::Shader> uber;       // the final combined pass of the built-in effects
        korel::Ref<korel::Shader> colorGhost;
    } shaders;

    static korel::Ref<PostProcessResources> FromJson(const nlohmann::json& j, const std::string& origin);
};

}  // namespace PostProcessing
