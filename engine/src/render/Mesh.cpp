/*
 * Holds mesh data on the CPU, uploads it to OpenGL on demand, and connects it to renderers that
 * draw it with their materials. The Mesh setters validate and store arrays and mark the device
 * copy dirty; nothing reaches the GPU until BindMesh sees that flag. Index checks in SetVertices
 * and SetTriangles keep stored indices below the vertex count, and the later loops rely on that
 * without checking again. So vertices must be set before triangles. MeshRenderer reads the shared
 * mesh of the MeshFilter beside it and draws one sub-mesh per material. MeshFilter and Renderer
 * can swap shared assets for private copies on request.
 */
#include "render/Internal.h"

#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/render/Camera.h>
#include <korel/render/Mesh.h>

#include <algorithm>
#include <map>

namespace korel {

using namespace render;

namespace render {

// A mesh's vertex array with its vertex and index buffers, uploaded again after a change.
struct MeshDevice {
    GLuint vao = 0, vbo = 0, ibo = 0;
    bool dirty = true;
    std::vector<uintptr_t> offsets;  // of each sub-mesh's indices, in bytes

    // BindMesh generates the three names together, so a nonzero vao stands for all of them. The
    // deletes are skipped when the device is not ready, since GL calls need a live context.
    ~MeshDevice()
    {
        if (vao && DeviceReady()) {
            glDeleteVertexArrays(1, &vao);
            glDeleteBuffers(1, &vbo);
            glDeleteBuffers(1, &ibo);
        }
    }
};

}  // namespace render

// Constructor and destructor are defined here because unique_ptr needs the complete MeshDevice
// type to delete it.
Mesh::Mesh() : m_device(std::make_unique<MeshDevice>()) {}
Mesh::~Mesh() = default;

// The check runs before anything is stored, so a refused call leaves the mesh as it was. To
// replace a mesh with a smaller one, call Clear first: that drops the old triangles that would
// block the new vertices.
void Mesh::SetVertices(std::vector<Vector3> v)
{
    // Fewer vertices than the triangles use would leave indices pointing past the vertex data.
    for (const auto& sub : m_subMeshes)
        for (uint32_t i : sub)
            if (i >= v.size()) {
                Log::Error("Mesh '" + name() + "': " + std::to_string(v.size()) +
                           " vertices are fewer than the triangles use (index " + std::to_string(i) +
                           "); the vertices are unchanged");
                return;
            }
    m_vertices = std::move(v);
    // A mesh with vertices gets at least one sub-mesh here, so subMeshCount is 1 even before
    // triangles are set.
    if (m_subMeshes.empty()) m_subMeshes.resize(1);
    RecalculateBounds();
    m_device->dirty = true;
}
// Normals, UVs and colours are stored without a length check. BindMesh uses an array only if its
// length equals the vertex count, so they may be set in any order relative to the vertices.
void Mesh::SetNormals(std::vector<Vector3> n) { m_normals = std::move(n); m_device->dirty = true; }
void Mesh::SetUV(std::vector<Vector2> uv) { m_uv = std::move(uv); m_device->dirty = true; }
void Mesh::SetColors(std::vector<Color> c) { m_colors = std::move(c); m_device->dirty = true; }

// Shrinking drops the triangles of the sub-meshes cut off, growing adds empty ones, and a negative
// count is taken as 0.
void Mesh::SetSubMeshCount(int n)
{
    m_subMeshes.resize(size_t(std::max(0, n)));
    m_device->dirty = true;
}

// Replaces the triangles of one sub-mesh. All checks come before the first change, so a refused
// call alters nothing. An empty list passes them and empties the sub-mesh.
void Mesh::SetTriangles(std::vector<uint32_t> indices, int subMesh)
{
    if (subMesh < 0) {
        Log::Error("Mesh::SetTriangles: negative sub-mesh index");
        return;
    }
    if (indices.size() % 3 != 0) {
        Log::Error("Mesh '" + name() + "': the index count " + std::to_string(indices.size()) + " is not a multiple of 3");
        return;
    }
    for (uint32_t i : indices)
        if (i >= m_vertices.size()) {
            Log::Error("Mesh '" + name() + "': index " + std::to_string(i) + " is out of the " +
                       std::to_string(m_vertices.size()) + " vertices");
            return;
        }
    // Skipped sub-meshes are created empty: with one sub-mesh present, setting number 3 grows the
    // list to four and leaves 1 and 2 without triangles.
    if (size_t(subMesh) >= m_subMeshes.size()) m_subMeshes.resize(size_t(subMesh) + 1);
    m_subMeshes[size_t(subMesh)] = std::move(indices);
    m_device->dirty = true;
}

const std::vector<uint32_t>& Mesh::GetTriangles(int subMesh) const
{
    // A static empty list lets the method return a reference that stays valid for an index out of
    // range.
    static const std::vector<uint32_t> none;
    return subMesh >= 0 && size_t(subMesh) < m_subMeshes.size() ? m_subMeshes[size_t(subMesh)] : none;
}

// Vertices and sub-meshes go together, which keeps the rule that no index points past the vertex
// data.
void Mesh::Clear()
{
    m_vertices.clear();
    m_normals.clear();
    m_uv.clear();
    m_colors.clear();
    m_subMeshes.clear();
    m_bounds = {};
    m_device->dirty = true;
}

void Mesh::RecalculateBounds()
{
    if (m_vertices.empty()) {
        m_bounds = {};
        return;
    }
    // Starting from the first vertex rather than from zero keeps the origin out of the box when
    // the mesh lies away from it.
    Vector3 lo = m_vertices[0], hi = m_vertices[0];
    for (auto& v : m_vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    // Bounds are a centre and half sizes: corners (-0.5, -0.5, 0) and (0.5, 0.5, 0) give centre
    // (0, 0, 0) and extents (0.5, 0.5, 0).
    m_bounds = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// Sums the face vectors at each vertex and then scales the sums to unit length. A cross product is
// as long as twice the triangle's area, so larger triangles pull the shared normal more. Vertices
// are merged by index only: two vertices at the same position keep separate normals, which
// preserves hard edges.
void Mesh::RecalculateNormals()
{
    std::vector<Vector3> n(m_vertices.size());
    for (auto& sub : m_subMeshes)
        for (size_t i = 0; i + 2 < sub.size(); i += 3) {
            Vector3 a = m_vertices[sub[i]], b = m_vertices[sub[i + 1]], c = m_vertices[sub[i + 2]];
            // Clockwise front faces: the normal points towards the viewer.
            Vector3 f = Vector3::Cross(c - a, b - a);
            n[sub[i]] += f;
            n[sub[i + 1]] += f;
            n[sub[i + 2]] += f;
        }
    for (auto& v : n) v = v.Normalized();
    // The new array has one entry per vertex, so BindMesh will accept it.
    SetNormals(std::move(n));
}

Ref<Mesh> Mesh::CreateQuad()
{
    auto m = New<Mesh>();
    m->SetName("Quad");
    m->SetVertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
    m->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    m->SetUV({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // Both triangles share the diagonal from vertex 0 to vertex 3. This comes after SetVertices,
    // because the indices are checked against the vertices present.
    m->SetTriangles({0, 3, 1, 3, 0, 2});
    return m;
}

// Builds 24 vertices instead of 8, because each corner belongs to three faces and needs a
// different normal and UV for each.
Ref<Mesh> Mesh::CreateCube()
{
    auto m = New<Mesh>();
    m->SetName("Cube");
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> tris;
    // Each face: its normal and two axes (right, up) as seen from outside.
    const Vector3 faces[6][3] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                                 {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                                 {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
    for (auto& f : faces) {
        // Index of the face's first vertex. For the third face it is 8, and its triangles become
        // 8, 11, 9 and 11, 8, 10.
        uint32_t base = uint32_t(v.size());
        Vector3 c = f[0] * 0.5f, r = f[1] * 0.5f, u = f[2] * 0.5f;
        // Corners follow the same order as in CreateQuad, so the UVs and the index pattern match
        // it.
        v.push_back(c - r - u);
        v.push_back(c + r - u);
        v.push_back(c - r + u);
        v.push_back(c + r + u);
        for (int i = 0; i < 4; ++i) n.push_back(f[0]);
        uv.insert(uv.end(), {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
        tris.insert(tris.end(), {base, base + 3, base + 1, base + 3, base, base + 2});
    }
    m->SetVertices(v);
    m->SetNormals(n);
    m->SetUV(uv);
    m->SetTriangles(tris);
    return m;
}

// The built-in names are caught before the resource lookup, so an asset called exactly "Quad" or
// "Cube" cannot be reached through here. Built-ins are made on first request and then shared, so a
// setter called on one changes it for its other users too.
Ref<Mesh> Mesh::Named(const std::string& name)
{
    static std::map<std::string, Ref<Mesh>> builtins;
    if (name == "Quad" || name == "Cube") {
        auto& slot = builtins[name];
        // The slot may hold a mesh that has been destroyed since; it is then built again.
        if (!slot.alive()) slot = name == "Quad" ? CreateQuad() : CreateCube();
        return slot;
    }
    return Resources::Load<Mesh>(name);
}

namespace render {

// Binds the mesh's vertex array, creating and filling the buffers first if needed. On false
// nothing has been bound and the caller must not draw.
bool BindMesh(Mesh& mesh)
{
    if (!DeviceReady() || mesh.vertices().empty()) return false;
    MeshDevice& d = DeviceAccess::Device(mesh);
    if (!d.vao) {
        glGenVertexArrays(1, &d.vao);
        glGenBuffers(1, &d.vbo);
        glGenBuffers(1, &d.ibo);
    }
    // The vertex array remembers the attribute layout and the index buffer, so a mesh that is not
    // dirty needs no more than this bind.
    glBindVertexArray(d.vao);
    if (d.dirty) {
        const auto &vertices = mesh.vertices(), &normals = mesh.normals();
        const auto& uv = mesh.uv();
        const auto& colors = mesh.colors();
        size_t n = vertices.size();
        // An array whose length differs from the vertex count is treated as absent; otherwise GL
        // could read past its end.
        bool hasN = normals.size() == n, hasUV = uv.size() == n, hasC = colors.size() == n;
        size_t posBytes = n * sizeof(Vector3), nBytes = hasN ? n * sizeof(Vector3) : 0,
               uvBytes = hasUV ? n * sizeof(Vector2) : 0, cBytes = hasC ? n * sizeof(Color) : 0;
        glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
        // Reserves one buffer for the arrays stored one after another, not interleaved. A quad
        // with normals and UVs takes 48 bytes of positions, then normals from 48 and UVs from 96,
        // 128 in all.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(posBytes + nBytes + uvBytes + cBytes), nullptr, GL_STATIC_DRAW);
        size_t off = 0;
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(posBytes), vertices.data());
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        off += posBytes;
        // Appends one array at the running offset, or switches the attribute off. The switch is
        // needed on a second upload, when the vertex array may still have it enabled from data the
        // mesh no longer has.
        auto attrib = [&](GLuint index, bool has, const void* data, size_t bytes, GLint comps) {
            if (has) {
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(off), GLsizeiptr(bytes), data);
                glEnableVertexAttribArray(index);
                glVertexAttribPointer(index, comps, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(off));
                off += bytes;
            } else {
                glDisableVertexAttribArray(index);
            }
        };
        attrib(1, hasN, normals.data(), nBytes, 3);
        attrib(2, hasUV, uv.data(), uvBytes, 2);
        attrib(3, hasC, colors.data(), cBytes, 4);
        // The sub-meshes share one index buffer. If the first has 6 indices and the second 3,
        // their byte offsets are 0 and 24.
        std::vector<uint32_t> all;
        d.offsets.clear();
        for (int i = 0; i < mesh.subMeshCount(); ++i) {
            const auto& s = mesh.GetTriangles(i);
            d.offsets.push_back(all.size() * sizeof(uint32_t));
            all.insert(all.end(), s.begin(), s.end());
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(uint32_t)), all.data(), GL_STATIC_DRAW);
        d.dirty = false;
    }
    // Values of the attributes the mesh lacks.
    glVertexAttrib4f(1, 0, 0, -1, 0);
    // These constants belong to the GL context and not to the vertex array, so they are set at
    // each bind, even when nothing was uploaded. Missing UVs read as zero and missing colours as
    // opaque white.
    glVertexAttrib4f(2, 0, 0, 0, 0);
    glVertexAttrib4f(3, 1, 1, 1, 1);
    return true;
}

// BindMesh fills the offsets, so call it first. A sub-mesh it does not know gives 0, the same
// value as the first sub-mesh.
uintptr_t IndexOffset(const Mesh& mesh, int subMesh)
{
    const auto& offsets = DeviceAccess::Device(mesh).offsets;
    return subMesh >= 0 && size_t(subMesh) < offsets.size() ? offsets[size_t(subMesh)] : 0;
}

}  // namespace render

// MeshFilter

Mesh* MeshFilter::mesh()
{
    if (!sharedMesh) return nullptr;
    if (!m_ownCopy.alive()) {
        auto copy = New<Mesh>();
        copy->SetName(sharedMesh->name() + " Instance");
        // Vertices go first because SetTriangles checks against them; SetVertices also works out
        // the copy's bounds. The sub-mesh count is then set explicitly, which undoes the sub-mesh
        // SetVertices adds if the source has none.
        copy->SetVertices(sharedMesh->vertices());
        copy->SetNormals(sharedMesh->normals());
        copy->SetUV(sharedMesh->uv());
        copy->SetColors(sharedMesh->colors());
        copy->SetSubMeshCount(sharedMesh->subMeshCount());
        for (int i = 0; i < sharedMesh->subMeshCount(); ++i) copy->SetTriangles(sharedMesh->GetTriangles(i), i);
        m_ownCopy = copy;
        sharedMesh = copy;
    }
    return m_ownCopy.get();
}

// Renderer

namespace render {
// Registry of the live renderers, in order of construction. The vector is never deleted, so a
// renderer destroyed during program exit can still remove itself.
std::vector<Renderer*>& AllRenderers()
{
    static auto* v = new std::vector<Renderer*>();
    return *v;
}
}  // namespace render

Renderer::Renderer() { AllRenderers().push_back(this); }
Renderer::~Renderer()
{
    auto& v = AllRenderers();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

Material* Renderer::sharedMaterial() const
{
    return sharedMaterials.empty() ? nullptr : sharedMaterials[0].get();
}

void Renderer::SetSharedMaterial(Ref<Material> m)
{
    if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(m));
    else sharedMaterials[0] = std::move(m);
}

// Goes through materials(), so it gives every filled slot its own instance, not just the first
// one.
Material* Renderer::material()
{
    auto all = materials();
    return all.empty() ? nullptr : all[0];
}

// Replaces each shared material by a private copy the first time, and returns that copy
// afterwards. An empty slot stays in the result as null, so positions match sharedMaterials. Two
// slots with the same material get two separate copies.
std::vector<Material*> Renderer::materials()
{
    std::vector<Material*> out;
    for (auto& m : sharedMaterials) {
        Material* own = m.get();
        if (own && !IsOwnInstance(own)) {
            auto inst = New<Material>(*own);
            inst->SetName(own->name() + " (Instance)");
            // Remembering the copy is what lets IsOwnInstance recognise it next time; without it
            // each call would copy the copy.
            m_instances.push_back(inst);
            m = inst;
            own = inst.get();
        }
        out.push_back(own);
    }
    return out;
}

bool Renderer::IsOwnInstance(const Material* m) const
{
    for (auto& r : m_instances)
        if (r.get() == m) return true;
    return false;
}

// Transforms the eight corners of the local box and encloses them in a new axis-aligned box. The
// result can be larger than the mesh: a unit cube turned 45 degrees about y has x and z extents of
// about 0.707.
std::optional<Bounds> MeshRenderer::bounds() const
{
    auto* filter = GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh || filter->sharedMesh->vertices().empty()) return std::nullopt;
    const Bounds& local = filter->sharedMesh->bounds();
    Matrix4x4 model = transform()->localToWorldMatrix();
    Vector3 lo{}, hi{};
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks a side on one axis: i = 5 is +x, -y, +z. The first corner starts lo
        // and hi, so the zero values above never count.
        Vector3 corner = local.center + Vector3{i & 1 ? local.extents.x : -local.extents.x,
                                                i & 2 ? local.extents.y : -local.extents.y,
                                                i & 4 ? local.extents.z : -local.extents.z};
        Vector3 w = model.MultiplyPoint(corner);
        lo = i ? Vector3{std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)} : w;
        hi = i ? Vector3{std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)} : w;
    }
    return Bounds{(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void MeshRenderer::Draw(const Camera&)
{
    auto* filter = GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh || sharedMaterials.empty()) return;
    Mesh& mesh = *filter->sharedMesh;
    Matrix4x4 model = transform()->localToWorldMatrix();
    // Sub-meshes and materials are paired by index, and the shorter list decides. With three
    // sub-meshes and two materials the third is not drawn.
    int n = std::min(mesh.subMeshCount(), int(sharedMaterials.size()));
    for (int i = 0; i < n; ++i)
        if (Material* mat = sharedMaterials[size_t(i)].get()) render::DrawMesh(mesh, i, *mat, -1, model);
}

}  // namespace korel
