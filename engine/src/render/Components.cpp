// Scene-file forms of the render components.
#include <korel/assets/Resources.h>
#include <korel/log/Log.h>
#include <korel/render/Camera.h>
#include <korel/render/Mesh.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/JsonParse.h>

namespace korel {

namespace {

// Takes a number as the enumerator's value, or a name matched exactly, case included. Any other
// JSON type makes get throw, and an unknown name throws below.
CameraClearFlags ClearFlagsFrom(const nlohmann::json& j)
{
    if (j.is_number()) return CameraClearFlags(JsonInteger<int>(j));
    std::string s = j.get<std::string>();
    if (s == "Skybox") return CameraClearFlags::Skybox;
    if (s == "SolidColor" || s == "Color") return CameraClearFlags::SolidColor;
    if (s == "Depth") return CameraClearFlags::Depth;
    if (s == "Nothing") return CameraClearFlags::Nothing;
    throw std::runtime_error("unknown clear flags '" + s + "'");
}

// Null gives an empty ref, an object is read as a material written inline, and a string names a
// resource. A name that is not found is logged and gives an empty ref, so loading goes on, unlike
// unknown clear flags, which throw.
Ref<Material> MaterialFrom(const nlohmann::json& j)
{
    if (j.is_null()) return {};
    if (j.is_object()) return Material::FromJson(j, "scene material");
    auto name = j.get<std::string>();
    auto m = Resources::Load<Material>(name);
    if (!m) Log::Error("material '" + name + "' not found among the resources");
    return m;
}

}  // namespace

// Most keys bind straight to a member. The culling mask and clear flags go through converters
// because their scene forms differ from the stored value.
KOREL_REGISTER_COMPONENT(Camera, "Camera", [](auto& f) {
    f.Field("depth", &Camera::depth)
        .Custom("cullingMask", [](Camera& c, const nlohmann::json& j, const SceneReadContext&) { c.cullingMask = JsonLayerMask(j); })
        .Custom("clearFlags", [](Camera& c, const nlohmann::json& j, const SceneReadContext&) { c.clearFlags = ClearFlagsFrom(j); })
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("rect", &Camera::rect)
        .Field("renderingPath", &Camera::renderingPath)
        .Field("allowHDR", &Camera::allowHDR)
        .Field("allowMSAA", &Camera::allowMSAA)
        .Field("allowDynamicResolution", &Camera::allowDynamicResolution)
        .Field("useOcclusionCulling", &Camera::useOcclusionCulling);
});

KOREL_REGISTER_COMPONENT(MeshFilter, "MeshFilter", [](auto& f) {
    f.Custom("mesh", [](MeshFilter& m, const nlohmann::json& j, const SceneReadContext&) {
        if (j.is_null()) {
            m.sharedMesh = {};
            return;
        }
        auto name = j.get<std::string>();
        // The old mesh is replaced even when the name is unknown, so a failed lookup leaves the
        // filter without a mesh.
        m.sharedMesh = Mesh::Named(name);
        if (!m.sharedMesh) Log::Error("mesh '" + name + "' not found (built-in meshes: Quad, Cube)");
    });
});

KOREL_REGISTER_COMPONENT(MeshRenderer, "MeshRenderer", [](auto& f) {
    f.Custom("materials", [](MeshRenderer& r, const nlohmann::json& j, const SceneReadContext&) {
         // The list replaces earlier materials instead of adding to them.
         r.sharedMaterials.clear();
         // Null and unresolved entries still take a slot, which keeps later indices in place:
         // ["A", null, "B"] gives three entries with B at index 2.
         for (auto& e : j) r.sharedMaterials.push_back(MaterialFrom(e));
     })
        .Custom("material", [](MeshRenderer& r, const nlohmann::json& j, const SceneReadContext&) {
            r.SetSharedMaterial(MaterialFrom(j));
        })
        .Custom("sortingOrder", [](MeshRenderer& r, const nlohmann::json& j, const SceneReadContext&) {
            r.sortingOrder = JsonInteger<int>(j);
        });
});

}  // namespace korel
