#include "support/EngineTest.h"

#include <korel/log/Log.h>
#include <korel/render/Mesh.h>

namespace {

using namespace korel;

class MeshTest : public korel::test::EngineTest {};

TEST_F(MeshTest, VerticesFewerThanTheTrianglesUseAreRefused)
{
    auto mesh = New<Mesh>();
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
    mesh->SetTriangles({0, 1, 2, 2, 1, 3});
    log->Clear();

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

}  // namespace
