/*
 * Mirrors a fixed set of objects in a plane by queuing their draws. Awake flattens the agents into
 * one entry per sub-mesh, and each OnWillRenderObject call hands those entries to
 * RenderPipeline::RenderAgent. The draws land in a buffer that RenderPipeline clears just before
 * it renders its planar camera, so they have to be queued again for each such render.
 */
#include "PlanarReflection.h"

#include "RenderPipeline.h"

#include <korel/core/Transform.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/Json.h>

namespace VarnelShading {

using namespace korel;

// The entries are built here only, so later changes to staticAgents do not reach them.
void PlanarReflection::Awake() { _UpdateRenderables(); }

void PlanarReflection::_UpdateRenderables()
{
    std::vector<ManualRenderable> entries;
    for (const Ref<GameObject>& agent : staticAgents) {
        if (!agent.alive()) continue;
        MeshFilter* filter = agent->GetComponent<MeshFilter>();
        if (!filter || !filter->sharedMesh.alive()) continue;
        Renderer* renderer = agent->GetComponent<Renderer>();
        if (!renderer) continue;
        Mesh* mesh = filter->sharedMesh.get();
        // Taken once: an agent that moves later is still mirrored at this pose.
        Matrix4x4 localToWorld = agent->transform()->localToWorldMatrix();
        // Sub-mesh i pairs with material slot i and the shorter list ends the loop: 3 sub-meshes
        // with 2 materials give 2 entries.
        for (int i = 0; i < mesh->subMeshCount() && i < int(renderer->sharedMaterials.size()); ++i)
            entries.push_back({filter->sharedMesh, localToWorld, renderer->sharedMaterials[size_t(i)], i});
    }
    if (entries.empty())
        renderableAgents.reset();
    else
        renderableAgents = std::move(entries);
}

void PlanarReflection::OnWillRenderObject()
{
    if (!renderableAgents) return;
    for (const ManualRenderable& r : *renderableAgents)
        RenderPipeline::RenderAgent(r.mesh.get(), r.transform, r.material.get(), r.submeshIndex);
}

KOREL_REGISTER_COMPONENT(PlanarReflection, "PlanarReflection", [](auto& f) {
    f.Field("stencilRef", &PlanarReflection::stencilRef);
    f.Custom("staticAgents", [](PlanarReflection& p, const nlohmann::json& j, const SceneReadContext& ctx) {
        p.staticAgents.clear();
        for (const auto& e : j) {
            GameObject* go = e.is_object() && e.contains("ref") ? ctx.FindObject(JsonInteger<int>(e.at("ref"))) : nullptr;
            p.staticAgents.push_back(RefTo(go));  // a dangling entry stays, as an empty slot
        }
    });
    f.Field("plane", &PlanarReflection::plane);
    f.Field("fade", &PlanarReflection::fade);
    f.Field("gamma", &PlanarReflection::gamma);
});

}  // namespace VarnelShading
