/*
 * Checks that a mesh never has fewer vertices than its triangles name, and that sub-meshes sharing
 * one index buffer draw apart. The vertex rule runs on the plain engine fixture, as it reads no
 * pixels. Drawing runs on RenderTest and is judged by one pixel on each side of a target's
 * diagonal.
 */
#include "RenderFixture.h"
#include "support/EngineTest.h"

#include <korel/log/Log.h>
#include <korel/render/Mesh.h>

namespace {

using namespace korel;

class MeshTest : public korel::test::EngineTest {};
class MeshDrawTest : public render_test::RenderTest {};

TEST_F(MeshTest, VerticesFewerThanTheTrianglesUseAreRefused)
{
    auto mesh = New<Mesh>();
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
    mesh->SetTriangles({0, 1, 2, 2, 1, 3});
    // Emptied so that the count below sees only the refused call's line.
    log->Clear();

    // The triangles name index 3, so they need four vertices. The call is refused and the four old
    // ones stay.
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries()[0].level, LogLevel::Error);
    EXPECT_TRUE(log->ContainsPart("vertices are fewer than the triangles use"));
    EXPECT_EQ(mesh->vertexCount(), 4);
    mesh->RecalculateNormals();  // reads every vertex the triangles name
    EXPECT_EQ(mesh->normals().size(), 4u);

    // More vertices, or fewer after the triangles are gone, are taken.
    log->Clear();
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 0}});
    EXPECT_EQ(mesh->vertexCount(), 5);
    mesh->Clear();
    mesh->SetVertices({{0, 0, 0}});
    EXPECT_EQ(mesh->vertexCount(), 1);
    EXPECT_TRUE(log->entries().empty());
}

// Each sub-mesh draws its own indices out of the shared index buffer, also after one of them changes size.
TEST_F(MeshDrawTest, EachSubMeshDrawsItsOwnTriangles)
{
    auto mesh = New<Mesh>();
    mesh->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}});
    mesh->SetSubMeshCount(2);
    mesh->SetTriangles({0, 1, 2}, 0);  // lower left
    mesh->SetTriangles({2, 1, 3}, 1);  // upper right
    auto mat = SolidMaterial(Color::white());
    auto rt = MakeTarget(16, 16);
    auto draw = [&](int subMesh) {
        Graphics::SetRenderTarget(rt.get());
        GL::Clear(true, true, Color::black());
        Graphics::DrawMeshNow(mesh.get(), Matrix4x4::Identity(), mat.get(), subMesh);
        // The diagonal runs where x + y is about 16, so (2, 2) lies in the lower-left triangle and
        // (13, 13) in the upper-right one.
        return std::pair{rt->ReadPixel(2, 2), rt->ReadPixel(13, 13)};
    };
    auto [lowerLeft, upperRight] = draw(0);
    EXPECT_COLOR(lowerLeft, Color::white());
    EXPECT_COLOR(upperRight, Color::black());
    std::tie(lowerLeft, upperRight) = draw(1);
    EXPECT_COLOR(lowerLeft, Color::black());
    EXPECT_COLOR(upperRight, Color::white());

    // Sub-mesh 0 grows from three indices to six. If sub-mesh 1 were still read from index 3, it
    // would now draw {0, 1, 2}, the lower left.
    mesh->SetTriangles({0, 1, 2, 0, 1, 2}, 0);
    std::tie(lowerLeft, upperRight) = draw(1);
    EXPECT_COLOR(lowerLeft, Color::black());
    EXPECT_COLOR(upperRight, Color::white());
}

}  // namespace
