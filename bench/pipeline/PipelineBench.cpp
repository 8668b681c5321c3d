// The render pipeline's own cost per frame at 2400x1080 (High, HDR, high-quality bloom, planar blur), and the
// scene look's table builds in both forms.
#include <PlanarReflection.h>
#include <RenderPipeline.h>
#include <SceneEntry.h>
#include <support/BenchEngine.h>
#include <benchmark/benchmark.h>
#include <korel/Engine.h>
#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/core/Transform.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/render/Render.h>
#include <korel/time/Time.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace korel;
using korel::bench::ThreadCpuSeconds;
using VarnelShading::RenderPipeline;
using VarnelShading::SceneEntry;

namespace {

void StartEngine() { bench::StartEngine(2400, 1080); }

void StopEngine()
{
    Engine::Shutdown();
}

// The demo's look: a camera with the pipeline, a few lit objects, a reflective plane mirroring one of them.
RenderPipeline* BuildScene(bool withPipeline)
{
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->SetActive(false);
    camGo->transform()->SetPosition({0, 2, -7});
    camGo->transform()->SetEulerAngles({12, 0, 0});
    auto* cam = camGo->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    RenderPipeline* p = nullptr;
    if (withPipeline) {
        p = camGo->AddComponent<RenderPipeline>();
        p->resolution = RenderPipeline::Quality::High;
        p->enableHDR = true;
        p->enableBloom = true;
        p->highQuality = true;
        p->enablePlanarFX = true;
        p->blurPlanarFX = true;
    }
    camGo->SetActive(true);

    auto object = [](const std::string& name, const std::string& mesh, const std::string& mat, Vector3 pos, int layer) {
        GameObject* go = GameObject::Create(name);
        go->layer = layer;
        go->transform()->SetPosition(pos);
        go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Named(mesh);
        go->AddComponent<MeshRenderer>()->SetSharedMaterial(Resources::Load<Material>(mat));
        return go;
    };
    object("Glow", "Cube", "Materials/GlowOrange", {-1.5f, 1, 2}, 0);
    object("Pillar", "Cube", "Materials/GlowBlue", {1.5f, 1, 2}, 0);
    GameObject* floor = object("Floor", "Quad", "Materials/Floor", {0, 0, 3}, 0);
    floor->transform()->SetEulerAngles({90, 0, 0});
    floor->transform()->SetLocalScale({16, 14, 1});
    GameObject* mirror = object("Mirror", "Cube", "Materials/GlowOrangeMirror", {-1.5f, 1, 2}, 0);
    mirror->SetActive(false);
    GameObject* plane = object("Plane", "Quad", "Materials/PlanarMask", {0, 0, 3}, 30);
    plane->transform()->SetEulerAngles({90, 0, 0});
    plane->transform()->SetLocalScale({16, 14, 1});
    plane->SetActive(false);
    plane->AddComponent<VarnelShading::PlanarReflection>()->staticAgents = {RefTo(mirror)};
    plane->SetActive(true);

    GameObject* look = GameObject::Create("Scene Entry");
    look->AddComponent<SceneEntry>();
    return p;
}

// Whole frames, with the pipeline and with a plain camera drawing the same scene straight to the screen; the
// main thread's CPU time per frame is reported beside the wall time.
void BM_Frame(benchmark::State& state)
{
    StartEngine();
    BuildScene(state.range(0) != 0);
    for (int i = 0; i < 5; ++i) Engine::RunFrame();  // variants compiled, targets made
    int poolSize = RenderTexture::PoolSize();
    int64_t acquired = 0;
    double cpu = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuSeconds();
        Engine::RunFrame();
        GL::Flush();
        cpu += ThreadCpuSeconds() - c0;
        acquired += RenderTexture::PoolSize() - poolSize;
        poolSize = RenderTexture::PoolSize();
    }
    state.counters["main_thread_cpu_ms"] = benchmark::Counter(cpu * 1e3 / double(state.iterations()));
    state.counters["textures_acquired"] = double(acquired);
    if (acquired != 0) state.SkipWithError("steady frames acquired render textures");
    StopEngine();
}
BENCHMARK(BM_Frame)->Arg(1)->ArgName("pipeline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame)->Arg(0)->ArgName("pipeline")->Unit(benchmark::kMillisecond);

// The pipeline's hooks on their own: the per-frame size check, and the passes (planar render with its agents and
// blur, seven bloom passes) as the main thread issues them.
void BM_PipelineHooks(benchmark::State& state)
{
    StartEngine();
    RenderPipeline* p = BuildScene(true);
    for (int i = 0; i < 5; ++i) Engine::RunFrame();
    double cpu = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuSeconds();
        p->Update();
        p->OnPreCull();
        p->OnPostRender();
        GL::Flush();
        cpu += ThreadCpuSeconds() - c0;
    }
    state.counters["main_thread_cpu_ms"] = benchmark::Counter(cpu * 1e3 / double(state.iterations()));
    StopEngine();
}
BENCHMARK(BM_PipelineHooks)->Unit(benchmark::kMillisecond);

// A refresh with unchanged sizes: every target kept, none acquired.
void BM_RefreshSteady(benchmark::State& state)
{
    StartEngine();
    RenderPipeline* p = BuildScene(true);
    Engine::RunFrame();
    int inUse = RenderTexture::PoolInUse();
    for (auto _ : state) p->_Refresh();
    if (RenderTexture::PoolInUse() != inUse) state.SkipWithError("a steady refresh acquired render textures");
    StopEngine();
}
BENCHMARK(BM_RefreshSteady)->Unit(benchmark::kMicrosecond);

void BM_UpdateParams(benchmark::State& state)
{
    StartEngine();
    GraphicsSettings::SetNo3DTextures(state.range(0) == 2);
    GameObject* go = GameObject::Create("Scene Entry");
    auto* e = go->AddComponent<SceneEntry>();
    for (auto _ : state) e->UpdateParams();
    state.SetLabel(state.range(0) == 2 ? "2D strips" : "3D volumes");
    GraphicsSettings::SetNo3DTextures(false);
    StopEngine();
}
BENCHMARK(BM_UpdateParams)->Arg(3)->Arg(2)->ArgName("form")->Unit(benchmark::kMicrosecond);

}  // namespace
