// The post-processing stack's cost per frame for one camera (vignette, colour adjustments and the common effect
// with 0, 1 or 3 callbacks), measured in the same run beside the same camera without a layer; render textures made
// in steady frames; GetPPSRT on a warm map beside the temporary pool's own look-up.
#include <Effects/ColorAdjustments.h>
#include <Effects/CommonEffect.h>
#include <Effects/Vignette.h>
#include <PostProcessLayerForMainCamera.h>
#include <PostProcessManager.h>
#include <PostProcessProfile.h>
#include <PostProcessVolume.h>
#include <RenderTextureProxy.h>
#include <benchmark/benchmark.h>
#include <support/BenchEngine.h>
#include <korel/Engine.h>
#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/render/Render.h>
#include <korel/time/Time.h>

#include "TestShaders.h"

#include <cstdlib>
#include <ctime>
#include <string>

using namespace korel;
using korel::bench::ThreadCpuSeconds;
using namespace PostProcessing;

namespace {

// Both benchmarks run the same cycle: start an engine at 1280x720, build a camera, warm up, time
// the loop with the thread's CPU clock, and shut down. The frame benchmark puts two cameras over
// one set of objects and enables one of them per frame, so the layer is the only intended
// difference. Its callbacks draw with a file-level material, which has to be set before the first
// frame and released before the engine stops. The other benchmark needs only a camera to key the
// proxy's map.
void StartEngine()
{
    bench::StartEngine(1280, 720);
    QualitySettings::Reset();
    QualitySettings::SetAntiAliasing(4);
}

void StopEngine()
{
    Engine::Shutdown();
    // Registrations are static and outlive the engine, and the library may call a benchmark
    // function several times while it settles the iteration count, so each run has to start from
    // none.
    PostProcessManager::ResetStatics();  // the common effect's callbacks too
}

// A camera into its own 1280x720 target, drawing a few lit objects.
Camera* MakeCamera(const std::string& name)
{
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition({0, 1.5f, -6});
    go->transform()->SetEulerAngles({10, 0, 0});
    auto* cam = go->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->allowHDR = false;
    cam->SetTargetTexture(New<RenderTexture>(1280, 720, 24, RenderTextureFormat::ARGB32).get());
    return cam;
}

void BuildObjects()
{
    auto object = [](const std::string& mesh, const std::string& mat, Vector3 pos, Vector3 scale) {
        GameObject* go = GameObject::Create(mesh);
        go->transform()->SetPosition(pos);
        go->transform()->SetLocalScale(scale);
        go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Named(mesh);
        go->AddComponent<MeshRenderer>()->SetSharedMaterial(Resources::Load<Material>(mat));
    };
    object("Cube", "Materials/PostFxRed", {-1.2f, 1, 2}, {1, 1, 1});
    object("Cube", "Materials/PostFxTeal", {1.4f, 1.2f, 2.5f}, {0.7f, 2, 0.7f});
    // A backdrop behind both cubes as seen from the camera at z = -6.
    object("Quad", "Materials/Stone", {0, 0, 4}, {14, 10, 1});
}

Ref<Material> s_overlay;
// Only the addresses matter, one distinct key per callback. The array's size caps the benchmark's
// argument at 3.
int s_keys[3];

// Blends over what the destination already holds and samples no source, so each callback adds one
// target bind and one full-screen draw.
void DrawOverlay(PostProcessRenderContext& ctx)
{
    ctx.command->SetRenderTarget(ctx.destination);
    ctx.command->DrawFullScreen(s_overlay.get(), 0);
}

// Frames of the camera with the stack and of the same camera without it, alternately in one run.
void BM_StackFrame(benchmark::State& state)
{
    StartEngine();
    BuildObjects();
    Camera* reference = MakeCamera("Reference Camera");
    Camera* stacked = MakeCamera("Stack Camera");
    // Kept inactive until the layer's fields are set, so that it doesn't start up with its
    // defaults.
    stacked->gameObject()->SetActive(false);
    auto* layer = stacked->gameObject()->AddComponent<PostProcessLayerForMainCamera>();
    // All bits set: as a mask this takes in every layer, so the volume's object needs no
    // particular one.
    layer->volumeLayer = -1;
    layer->finalBlitToCameraTarget = true;
    stacked->gameObject()->SetActive(true);

    auto profile = New<PostProcessProfile>();
    auto* v = profile->AddSettings<Vignette>();
    v->enabled.Override(true);
    v->intensity.Override(0.4f);
    auto* a = profile->AddSettings<ColorAdjustments>();
    a->enabled.Override(true);
    a->contrast.Override(20);
    // Enabled even with 0 callbacks, so runs with different arguments differ only in the
    // callbacks.
    profile->AddSettings<CommonEffect>()->enabled.Override(true);
    GameObject::Create("Volume")->AddComponent<PostProcessVolume>()->isGlobal = true;
    GameObject::Find("Volume")->GetComponent<PostProcessVolume>()->sharedProfile = profile;

    s_overlay = New<Material>(Shader::FromSource(
        korel::test::ColorShaderSource("Bench/Overlay", "@ztest Always\n@zwrite Off\n@cull Off\n@blend SrcAlpha OneMinusSrcAlpha\n"),
        "overlay"));
    s_overlay->SetColor({1, 0.5f, 0, 0.1f});
    const int callbacks = int(state.range(0));
    for (int i = 0; i < callbacks; ++i) CommonEffectRenderer::Add(CommonEffectRenderer::RenderCallback(&s_keys[i], DrawOverlay));

    // Returns the CPU seconds of one frame. The flush submits the commands within the timed span
    // but doesn't wait for the device to finish them.
    auto frame = [&](bool withStack) {
        reference->SetEnabled(!withStack);
        stacked->SetEnabled(withStack);
        double c0 = ThreadCpuSeconds();
        Engine::RunFrame();
        GL::Flush();
        return ThreadCpuSeconds() - c0;
    };
    for (int i = 0; i < 5; ++i) frame(true), frame(false);  // variants compiled, pool filled
    // Baselines come after the warm-up, so only what steady frames create is counted.
    int poolSize = RenderTexture::PoolSize();
    size_t objects = ObjectStore::Count();
    double stackCpu = 0, referenceCpu = 0;
    // One iteration is two frames, so the reported wall time covers both cameras; the counters
    // keep them apart.
    for (auto _ : state) {
        stackCpu += frame(true);
        referenceCpu += frame(false);
    }
    GL::Finish();
    const double n = double(state.iterations());
    state.counters["stack_cpu_ms"] = benchmark::Counter(stackCpu * 1e3 / n);
    state.counters["reference_cpu_ms"] = benchmark::Counter(referenceCpu * 1e3 / n);
    state.counters["ratio"] = benchmark::Counter(referenceCpu > 0 ? stackCpu / referenceCpu : 0);
    const int newTextures = RenderTexture::PoolSize() - poolSize;
    // Subtracted as doubles because the counts are unsigned: going from 100 to 98 gives -2 instead
    // of wrapping round. A drop fails the check too.
    const double newObjects = double(ObjectStore::Count()) - double(objects);
    state.counters["textures_made"] = double(newTextures);
    if (newTextures != 0 || newObjects != 0) state.SkipWithError("steady frames made render textures or other objects");
    // Dropped while the engine still runs; a static reference would otherwise outlive the
    // shutdown.
    s_overlay = {};
    StopEngine();
}
BENCHMARK(BM_StackFrame)->Arg(0)->Arg(1)->Arg(3)->ArgName("callbacks")->Unit(benchmark::kMillisecond);

// GetPPSRT on a warm map beside a temporary of the same description from the pool and back.
void BM_GetPPSRT(benchmark::State& state)
{
    StartEngine();
    Camera* cam = MakeCamera("Main Camera");
    const RenderTextureDescriptor desc(512, 256);
    // Fills ids 0 to 7, the same ones the timed loop asks for, so no timed call is the first for
    // its id.
    for (int id = 0; id < 8; ++id) RenderTextureProxy::GetPPSRT(cam, id, desc);
    // Many calls per clock reading, so the cost of reading the clock hardly shows in the per-call
    // figure.
    const int64_t batch = 1000;
    double proxy = 0, pool = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuSeconds();
        // The mask cycles through the eight ids: i = 9 asks for id 1.
        for (int64_t i = 0; i < batch; ++i) benchmark::DoNotOptimize(RenderTextureProxy::GetPPSRT(cam, int32_t(i & 7), desc));
        double c1 = ThreadCpuSeconds();
        for (int64_t i = 0; i < batch; ++i) {
            RenderTexture* rt = RenderTexture::GetTemporary(desc);
            benchmark::DoNotOptimize(rt);
            // Returned before the next request, so the pool can hand out the same texture again
            // instead of growing.
            RenderTexture::ReleaseTemporary(rt);
        }
        double c2 = ThreadCpuSeconds();
        proxy += c1 - c0;
        pool += c2 - c1;
    }
    const double calls = double(state.iterations() * batch);
    // Seconds to nanoseconds per call: 0.002 s over 50 iterations of 1000 calls is 40 ns.
    state.counters["GetPPSRT_ns"] = benchmark::Counter(proxy * 1e9 / calls);
    state.counters["pool_ns"] = benchmark::Counter(pool * 1e9 / calls);
    // Below 1 means the proxy's look-up costs less than a get and release from the pool.
    state.counters["ratio"] = benchmark::Counter(pool > 0 ? proxy / pool : 0);
    StopEngine();
}
BENCHMARK(BM_GetPPSRT)->Unit(benchmark::kMicrosecond);

}  // namespace
