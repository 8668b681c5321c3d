/*
 * Gives the post-processing tests an engine with a clean log, builders for small scenes, and
 * colour checks with a tolerance. A test makes a target, a camera and a layer, adds volumes with a
 * profile, runs frames and reads pixels back from the target. SetUp points the resources at the
 * demo's folder first, because the layer builder finds the stack's shaders by name. Tests that
 * loop over cases call Restart between them, after which cameras, layers and volumes of the case
 * before must not be touched.
 */
#pragma once
#include "support/EngineTest.h"
#include "TestShaders.h"

#include <AddFloatParameter.h>
#include <Effects/ColorAdjustments.h>
#include <Effects/CommonEffect.h>
#include <Effects/Vignette.h>
#include <PostProcessLayer.h>
#include <PostProcessLayerForMainCamera.h>
#include <PostProcessManager.h>
#include <PostProcessProfile.h>
#include <PostProcessResources.h>
#include <PostProcessVolume.h>
#include <RenderTextureProxy.h>
#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/render/Render.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace pp_test {

using namespace korel;
using namespace PostProcessing;

// The demo's resources: the stack's shaders and "SceneProfile/PostProcessResources".
inline std::string DemoResourcesFolder() { return std::string(KOREL_SOURCE_DIR) + "/demo/package/Data/Resources"; }

// A fresh engine and stack with a running render device, the stack's shaders among the resources.
class PostProcessTest : public korel::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // GTEST_SKIP returns from this function only. A derived SetUp carries on after its call to
        // the base, so it must not assume a device; the test body is not run, but TearDown is.
        if (!SystemInfo::graphicsDeviceAvailable()) GTEST_SKIP() << "no render device on this machine";
        Resources::SetFolder(DemoResourcesFolder());
        // Drops what setting up logged, so a test can require an empty log.
        log->Clear();
    }
    void TearDown() override
    {
        // Checked before the engine shuts down, so a GL error that a test left pending fails that
        // test.
        EXPECT_EQ(GL::TakeError(), 0u);
        EngineTest::TearDown();
    }
    // Between the cases of one test: the engine shut down clean and set up again.
    void Restart()
    {
        // Each leftover that Shutdown reports becomes a failure of its own, and the remaining
        // cases still run.
        for (const std::string& left : Engine::Shutdown()) ADD_FAILURE() << "the case left behind " << left;
        Resources::SetFolder(DemoResourcesFolder());
    }

    static Ref<PostProcessResources> StackResources()
    {
        // A new object on each call, so two layers never share one and tests can tell sets apart
        // by pointer.
        auto res = New<PostProcessResources>();
        res->shaders.copyStd = Shader::Find("PostProcessing/CopyStd");
        res->shaders.uber = Shader::Find("PostProcessing/Uber");
        res->shaders.colorGhost = Shader::Find("PostProcessing/ColorGhost");
        return res;
    }

    // A camera at (0, 0, -10) looking along +z into `target`, cleared to `clear`.
    static Camera* MakeCamera(const std::string& name, RenderTexture* target, Color clear)
    {
        auto* go = GameObject::Create(name);
        go->transform()->SetPosition({0, 0, -10});
        auto* cam = go->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = clear;
        cam->allowHDR = false;
        // The target may be null, as several tests pass it. Otherwise the caller keeps the texture
        // alive.
        cam->SetTargetTexture(target);
        return cam;
    }

    // Adds a layer of type L to the camera's object with the stack's resources; its enable hook runs after
    // `configure`.
    template <class L = PostProcessLayer>
    static L* AddLayer(Camera* cam, const std::function<void(L&)>& configure = {})
    {
        GameObject* go = cam->gameObject();
        bool wasActive = go->activeSelf();
        // Adding a component to an active object would run its enable hook at once, before it has
        // resources. The object is switched off for the setup, then put back as it was: one that
        // was inactive stays so, and its hook waits.
        go->SetActive(false);
        auto* layer = go->AddComponent<L>();
        layer->SetPostProcessResources(StackResources());
        // All bits set, so volumes count whatever layer their object is on.
        layer->volumeLayer = -1;
        if (configure) configure(*layer);
        go->SetActive(wasActive);
        return layer;
    }

    static PostProcessVolume* GlobalVolume(Ref<PostProcessProfile> profile, float priority = 0, float weight = 1,
                                           int layer = 0, const std::string& name = "Volume")
    {
        auto* go = GameObject::Create(name);
        go->layer = layer;
        // The object is already active here, so the volume exists with default values until the
        // lines below have run. No frame may run in between.
        auto* v = go->AddComponent<PostProcessVolume>();
        v->isGlobal = true;
        v->sharedProfile = std::move(profile);
        v->priority = priority;
        v->weight = weight;
        return v;
    }

    static Ref<PostProcessProfile> VignetteProfile(float intensity, float smoothness = 0.2f, Color color = {0, 0, 0, 1})
    {
        auto p = New<PostProcessProfile>();
        auto* v = p->AddSettings<Vignette>();
        // Override sets the value and also marks it as overriding. A value that is not marked
        // takes no part in the blend.
        v->enabled.Override(true);
        v->intensity.Override(intensity);
        v->smoothness.Override(smoothness);
        v->color.Override(color);
        return p;
    }

    static Ref<RenderTexture> Target(int w = 64, int h = 32, RenderTextureFormat f = RenderTextureFormat::ARGB32)
    {
        return New<RenderTexture>(w, h, 24, f);
    }

    static Ref<Shader> SolidShader()
    {
        return Shader::FromSource(korel::test::ColorShaderSource("Test/Solid", "@ztest Always\n@zwrite Off\n@cull Off\n"),
                                  "solid");
    }
    static void Fill(RenderTexture* rt, Color c)
    {
        Graphics::SetRenderTarget(rt);
        GL::Clear(true, true, c);
        // Leaves no target active, whatever was bound before the call.
        Graphics::SetRenderTarget(nullptr);
    }

    // The vignette's factor at a pixel, as the uber shader computes it.
    static float VignetteFactor(int x, int y, int w, int h, float intensity, float smoothness)
    {
        // Sampled at the pixel's centre: x = 0 in a width of 64 gives u = 0.5 / 64, about 0.008.
        float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
        // The distance from the centre, scaled and capped at 1 on each axis. For the corner of
        // 64x32 with intensity 0.5, dx is about 0.738 and dy about 0.727.
        float dx = std::min(1.0f, std::fabs(u - 0.5f) * intensity * 3.0f);
        float dy = std::min(1.0f, std::fabs(v - 0.5f) * intensity * 3.0f);
        // The clamp keeps the base from going negative, where pow with a fractional exponent gives
        // NaN. In the example above the squares add up to 1.07, so the result is 0.
        return std::pow(std::clamp(1.0f - (dx * dx + dy * dy), 0.0f, 1.0f), smoothness * 5.0f);
    }
};

// Alpha is not compared, though Str prints it.
inline bool Near(Color a, Color b, float tol)
{
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

inline std::string Str(Color c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// A failed check evaluates actual and expected a second time for the message, so both must be
// repeatable, as ReadPixel is. The names are fully qualified, so the macro works in any namespace.
#define EXPECT_RGB(actual, expected, tol) \
    EXPECT_TRUE(::pp_test::Near(actual, expected, tol)) << ::pp_test::Str(actual) << " vs " << ::pp_test::Str(expected)

}  // namespace pp_test
