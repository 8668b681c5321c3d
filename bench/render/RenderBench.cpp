// The render device's costs: a full-screen pass at the default screen size into an 8-bit and an HDR target, and
// the temporary pool. "engine_us" is the CPU time the engine spends issuing one call; "device_us" is the time
// the device then needs to finish it (software rendering on machines without a GPU).
#include <benchmark/benchmark.h>

#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/render/Render.h>

#include <chrono>

namespace {

using namespace korel;
using Clock = std::chrono::steady_clock;

Ref<Material> PassMaterial()
{
    static Ref<Material> mat;
    if (!mat.alive()) {
        auto shader = Shader::FromSource(R"(@shader Bench/Pass
@ztest Always
@zwrite Off
@cull Off
@common
uniform vec4 _Color;
@pass
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main() { korel_FragColor = _Color * vec4(uv, 1.0, 1.0); }
)");
        mat = New<Material>(shader);
        mat->SetColor("_Color", Color(2, 1, 0.5f, 1));
    }
    return mat;
}

void FullScreenPass(benchmark::State& state, RenderTextureFormat format)
{
    Log::SetConsole(false);
    if (!SystemInfo::graphicsDeviceAvailable()) {
        state.SkipWithError("no render device");
        return;
    }
    auto rt = New<RenderTexture>(2400, 1080, 0, format);
    auto mat = PassMaterial();
    Graphics::SetRenderTarget(rt.get());
    Graphics::DrawFullScreen(mat.get());  // compiles the variant and makes the storage
    GL::Finish();
    double engine = 0, device = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Graphics::DrawFullScreen(mat.get());
        auto t1 = Clock::now();
        GL::Finish();
        auto t2 = Clock::now();
        engine += std::chrono::duration<double>(t1 - t0).count();
        device += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    double n = double(state.iterations());
    state.counters["engine_us"] = engine / n * 1e6;
    state.counters["device_us"] = device / n * 1e6;
    state.counters["Mpixels/s"] = benchmark::Counter(2400.0 * 1080.0 * n / 1e6 / (engine + device));
    DestroyImmediate(rt);
}

void BM_FullScreenPass8Bit(benchmark::State& state) { FullScreenPass(state, RenderTextureFormat::ARGB32); }
void BM_FullScreenPassHDR(benchmark::State& state) { FullScreenPass(state, RenderTextureFormat::DefaultHDR); }
BENCHMARK(BM_FullScreenPass8Bit)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenPassHDR)->UseManualTime()->Unit(benchmark::kMillisecond);

// Get and release of a pooled texture that already has storage: the engine's own work only.
void BM_PoolGetRelease(benchmark::State& state)
{
    Log::SetConsole(false);
    RenderTexture::ReleaseTemporary(RenderTexture::GetTemporary(600, 270, 0, RenderTextureFormat::ARGB32));
    // A few other descriptions in the pool, as in a frame with a bloom chain.
    std::vector<RenderTexture*> others;
    for (int i = 1; i <= 6; ++i) others.push_back(RenderTexture::GetTemporary(2400 >> i, 1080 >> i));
    for (auto* o : others) RenderTexture::ReleaseTemporary(o);
    for (auto _ : state) {
        RenderTexture* rt = RenderTexture::GetTemporary(600, 270, 0, RenderTextureFormat::ARGB32);
        benchmark::DoNotOptimize(rt);
        RenderTexture::ReleaseTemporary(rt);
    }
}
BENCHMARK(BM_PoolGetRelease);

}  // namespace
