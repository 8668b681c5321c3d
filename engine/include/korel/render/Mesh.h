#pragma once
#include <korel/core/Component.h>
#include <korel/core/Math.h>
#include <korel/render/Material.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korel {

namespace render {
struct DeviceAccess;
struct MeshDevice;
}  // namespace render

struct Bounds {
    Vector3 center;
    Vector3 extents;
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
};

// Vertex data with triangle lists per sub-mesh.
class Mesh : public Object {
public:
    Mesh();
    ~Mesh() override;
    std::string TypeName() const override { return "Mesh"; }

    const std::vector<Vector3>& vertices() const { return m_vertices; }
    void SetVertices(std::vector<Vector3> v);
    const std::vector<Vector3>& normals() const { return m_normals; }
    void SetNormals(std::vector<Vector3> n);
    const std::vector<Vector2>& uv() const { return m_uv; }
    void SetUV(std::vector<Vector2> uv);
    const std::vector<Color>& colors() const { return m_colors; }
    void SetColors(std::vector<Color> c);
    int vertexCount() const { return int(m_vertices.size()); }

    int subMeshCount() const { return int(m_subMeshes.size()); }
    void SetSubMeshCount(int n);
    // Indices out of the vertex range are logged and the sub-mesh is left unchanged.
    void SetTriangles(std::vector<uint32_t> indices, int subMesh = 0);
    const std::vector<uint32_t>& GetTriangles(int subMesh = 0) const;
    void Clear();
    void RecalculateBounds();
    void RecalculateNormals();
    const Bounds& bounds() const { return m_bounds; }

    // Built-in meshes: a unit quad in the XY plane facing -z (normal (0, 0, -1)), and a unit cube.
    static Ref<Mesh> CreateQuad();
    static Ref<Mesh> CreateCube();
    // Shared built-in meshes by name ("Quad", "Cube"), else a mesh resource; none when unknown.
    static Ref<Mesh> Named(const std::string& name);

private:
    friend struct render::DeviceAccess;
    std::vector<Vector3> m_vertices, m_normals;
    std::vector<Vector2> m_uv;
    std::vector<Color> m_colors;
    std::vector<std::vector<uint32_t>> m_subMeshes;
    Bounds m_bounds;
    std::unique_ptr<render::MeshDevice> m_device;
};

class MeshFilter : public Component {
public:
    std::string TypeName() const override { return "MeshFilter"; }
    Ref<Mesh> sharedMesh;
    // The mesh to change: a copy of the shared mesh made on first use (it becomes the shared mesh).
    Mesh* mesh();

private:
    Ref<Mesh> m_ownCopy;
};

// Draws with shared materials; material() gives the renderer its own copy.
class Renderer : public Component {
public:
    Renderer();
    ~Renderer() override;
    std::string TypeName() const override { return "Renderer"; }
    std::vector<Ref<Material>> sharedMaterials;
    Material* sharedMaterial() const;
    void SetSharedMaterial(Ref<Material> m);
    // The renderer's own instance of its first material: made from the shared one on first use, it then takes
    // the shared material's place in sharedMaterials.
    Material* material();
    std::vector<Material*> materials();  // own instances of every material
    int sortingOrder = 0;

    // The camera draws it: each sub-mesh with the material of the same index (sub-meshes without one are skipped).
    virtual void Draw(const class Camera& camera) = 0;
    // The axis-aligned world-space box around what it draws; none when it has nothing to draw. Cameras cull
    // renderers whose box lies outside their view.
    virtual std::optional<Bounds> bounds() const = 0;

private:
    bool IsOwnInstance(const Material* m) const;
    std::vector<Ref<Material>> m_instances;
};

class MeshRenderer : public Renderer {
public:
    std::string TypeName() const override { return "MeshRenderer"; }
    void Draw(const Camera& camera) override;
    std::optional<Bounds> bounds() const override;
};

}  // namespace korel
