#pragma once
#include "support/EngineTest.h"
#include "TestShaders.h"

#include <korel/core/GameObject.h>
#include <korel/render/Render.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace render_test {

using namespace korel;

// A fresh engine with a running render device; tests that need pixels skip when the machine has none.
class RenderTest : public korel::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!SystemInfo::graphicsDeviceAvailable()) GTEST_SKIP() << "no render device on this machine";
        log->Clear();  // the device's start-up line
    }
    void TearDown() override
    {
        // Every call of the test left the device without an error.
        EXPECT_EQ(GL::TakeError(), 0u);
        EngineTest::TearDown();
    }

    // A shader whose every pass writes a colour property "_Color".
    static Ref<Shader> SolidShader()
    {
        return Shader::FromSource(korel::test::ColorShaderSource("Test/Solid", "@ztest Always\n@zwrite Off\n@cull Off\n"),
                                  "solid");
    }

    // A mesh shader with depth and culling on, writing "_Color".
    static Ref<Shader> UnlitShader() { return Shader::FromSource(korel::test::ColorShaderSource("Test/Unlit"), "unlit"); }

    static Ref<Material> SolidMaterial(Color c, Ref<Shader> shader = SolidShader())
    {
        auto m = New<Material>(shader);
        m->SetColor("_Color", c);
        return m;
    }

    // A camera at (0, 0, -10) looking along +z, rendering into `target`.
    static Camera* MakeCamera(const std::string& name, RenderTexture* target, Color clear, float depth = 0)
    {
        auto* go = GameObject::Create(name);
        go->transform()->SetPosition({0, 0, -10});
        auto* cam = go->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = clear;
        cam->depth = depth;
        cam->SetTargetTexture(target);
        return cam;
    }

    // A quad of `size` at `pos` drawn with `mat`.
    static GameObject* MakeQuad(const std::string& name, Vector3 pos, float size, Ref<Material> mat, int layer = 0)
    {
        auto* go = GameObject::Create(name);
        go->layer = layer;
        go->transform()->SetPosition(pos);
        go->transform()->SetLocalScale({size, size, 1});
        go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Named("Quad");
        go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(mat));
        return go;
    }

    static Ref<RenderTexture> MakeTarget(int w, int h, RenderTextureFormat f = RenderTextureFormat::ARGB32, int depth = 24)
    {
        return New<RenderTexture>(w, h, depth, f);
    }
};

inline bool Near(Color a, Color b, float tol = 1.5f / 255.0f)
{
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
           std::fabs(a.a - b.a) <= tol;
}

inline std::string Str(Color c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

#define EXPECT_COLOR(actual, expected) EXPECT_COLOR_TOL(actual, expected, 1.5f / 255.0f)
#define EXPECT_COLOR_TOL(actual, expected, tol)                                                                      \
    EXPECT_TRUE(::render_test::Near(actual, expected, tol)) << ::render_test::Str(actual) << " vs "                \
                                                            << ::render_test::Str(expected)

}  // namespace render_test
