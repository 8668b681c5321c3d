#pragma once
#include <korel/core/Component.h>
#include <korel/core/GameObject.h>
#include <korel/core/Math.h>
#include <korel/render/Material.h>
#include <korel/render/Mesh.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace VarnelShading {

// On a reflective plane (layer 30): the objects it mirrors, queued into the planar camera's agents each time a
// camera is about to draw the plane.
class PlanarReflection : public korel::Component {
public:
    static constexpr bool kDisallowMultipleComponent = true;

    std::string TypeName() const override { return "PlanarReflection"; }
    bool RunsInEditor() const override { return true; }

    int32_t stencilRef = 0;  // stored with the scene only
    std::vector<korel::Ref<korel::GameObject>> staticAgents;
    korel::Vector4 plane{0, 1, 0, 0};  // stored with the scene only
    float fade = 0.25f;                // stored with the scene only
    float gamma = 1.5f;                // stored with the scene only

    void Awake() override;
    void OnWillRenderObject() override;

private:
    struct ManualRenderable {
        korel::Ref<korel::Mesh> mesh;
        korel::Matrix4x4 transform;
        korel::Ref<korel::Material> material;
        int32_t submeshIndex = 0;
    };
    friend struct PlanarReflectionInspector;  // tests read the entries

    void _UpdateRenderables();

    // None when no agent gave an entry.
    std::optional<std::vector<ManualRenderable>> renderableAgents;
};

}  // namespace VarnelShading
