#pragma once
#include <korel/core/Component.h>
#include <korel/render/Material.h>

namespace VarnelShading {

// On the display camera: after it has rendered (nothing), draws the final merge into its target.
class Display : public korel::Component {
public:
    static constexpr bool kDisallowMultipleComponent = true;

    std::string TypeName() const override { return "Display"; }
    bool RunsInEditor() const override { return true; }

    korel::Ref<korel::Material> blitMaterial;

    void Awake() override;
    void OnPostRender() override;
};

}  // namespace VarnelShading
