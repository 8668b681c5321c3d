/*
 * Shared ground for the pipeline tests: a fixture that starts the engine on a resources folder and
 * builds cameras, materials and meshes, plus inspectors that read private members of the pipeline,
 * reflection and scene look. A test that needs its own shaders calls UseShaders first, since it
 * unloads what was loaded and switches the folder. After that it creates materials and objects,
 * runs frames and checks the targets or the screen.
 */
#pragma once
#include "support/EngineTest.h"
#include "TestShaders.h"

#include <Display.h>
#include <PlanarReflection.h>
#include <RenderPipeline.h>
#include <SceneEntry.h>
#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/render/Render.h>


#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace VarnelShading {

// Reaches the private state the tests check.
struct RenderPipelineInspector {
    using Target = korel::Ref<korel::RenderTexture> RenderPipeline::*;
    // Returns the pipeline's own reference, not a copy, so assigning to the result replaces the
    // target inside the pipeline. An unknown name throws std::out_of_range.
    static korel::Ref<korel::RenderTexture>& Get(RenderPipeline& p, const std::string& name)
    {
        // The table holds pointers to members, not to one pipeline's textures, so a single static
        // copy serves every pipeline.
        static const std::pair<const char*, Target> table[] = {
            {"sceneRT", &RenderPipeline::sceneRT},           {"bloomSetup", &RenderPipeline::bloomSetup},
            {"bloomDown0", &RenderPipeline::bloomDown0},     {"bloomDown1", &RenderPipeline::bloomDown1},
            {"bloomDown2", &RenderPipeline::bloomDown2},     {"bloomUp0", &RenderPipeline::bloomUp0},
            {"bloomUp1", &RenderPipeline::bloomUp1},         {"mirrorShadowRT", &RenderPipeline::mirrorShadowRT},
            {"mirrorShadowBlurRT", &RenderPipeline::mirrorShadowBlurRT}};
        for (auto& [n, m] : table)
            if (name == n) return p.*m;
        throw std::out_of_range(name);
    }
    static korel::Camera* mainCamera(RenderPipeline& p) { return p.mainCamera.get(); }
    static korel::Camera* displayCamera(RenderPipeline& p) { return p.displayCamera.get(); }
    static korel::Camera* planarCamera(RenderPipeline& p) { return p.mirrorShadowCamera.get(); }
    // Dereferences the pointer, so the pipeline must already have created its command buffer.
    static korel::CommandBuffer& agents(RenderPipeline& p) { return *p.mirrorShadowAgents; }
    static korel::Material* finalMergeMat(RenderPipeline& p) { return p.finalMergeMat.get(); }
};

struct PlanarReflectionInspector {
    // A snapshot of one recorded draw. The mesh and material are raw pointers that own nothing, so
    // use them only while the component still holds its entries.
    struct Entry {
        korel::Mesh* mesh;
        korel::Material* material;
        int submeshIndex;
        korel::Matrix4x4 transform;
    };
    // Tells a list that was never set from one that is set but empty; Entries returns an empty
    // vector for both.
    static bool HasEntries(const PlanarReflection& r) { return r.renderableAgents.has_value(); }
    static std::vector<Entry> Entries(const PlanarReflection& r)
    {
        std::vector<Entry> out;
        if (r.renderableAgents)
            for (auto& e : *r.renderableAgents) out.push_back({e.mesh.get(), e.material.get(), e.submeshIndex, e.transform});
        return out;
    }
};

struct SceneEntryInspector {
    static korel::Texture2D* colorLUT(SceneEntry& e) { return e.colorLUT.get(); }
    static korel::Texture2D* colorHDRLUT(SceneEntry& e) { return e.colorHDRLUT.get(); }
    static korel::Texture3D* colorLUT3D(SceneEntry& e) { return e.colorLUT3D.get(); }
    static korel::Texture3D* colorHDRLUT3D(SceneEntry& e) { return e.colorHDRLUT3D.get(); }
};

}  // namespace VarnelShading

namespace korel::test {

// Compares each channel, alpha included, on its own. The default tolerance of 0.02 is about five
// steps of an 8-bit channel (0.02 * 255 = 5.1). Returning an AssertionResult lets EXPECT_TRUE
// print both colours on failure.
inline ::testing::AssertionResult ColorNear(Color actual, Color expected, float tolerance = 0.02f)
{
    auto off = [&](float a, float b) { return std::fabs(a - b) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) || off(actual.a, expected.a))
        return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                             << actual.a << ") is not (" << expected.r << ", " << expected.g << ", "
                                             << expected.b << ", " << expected.a << ")";
    return ::testing::AssertionSuccess();
}

// An unlit shader of one colour (may exceed 1 in HDR targets).
inline const std::string kFlatShader = ColorShaderSource("Test/Flat");

// Pipelines built on a fresh engine, with the demo's shaders (or a folder of the test's own).
class PipelineTest : public EngineTest {
protected:
    // The engine is set up first, then pointed at the demo's folder. A derived SetUp must call
    // this one before UseShaders, or its folder would be overwritten here.
    void SetUp() override
    {
        EngineTest::SetUp();
        Resources::SetFolder(DemoResources());
    }

    static std::string DemoResources() { return std::string(KOREL_SOURCE_DIR) + "/demo/package/Data/Resources"; }

    // A resources folder with the demo's shaders, where `replace` (file name -> text) swaps some for the test's.
    void UseShaders(const std::map<std::string, std::string>& replace, const std::string& folder = "Resources")
    {
        namespace fs = std::filesystem;
        // Different folder names let one test keep several shader sets side by side.
        fs::path dir = TempDir() / folder;
        fs::create_directories(dir / "Shaders");
        // Files to be replaced are skipped rather than overwritten. Without options copy_file
        // fails on an existing target, so filling the same directory twice throws; pass another
        // folder name for a second set.
        for (auto& e : fs::directory_iterator(DemoResources() + "/Shaders"))
            if (!replace.count(e.path().filename().string())) fs::copy_file(e.path(), dir / "Shaders" / e.path().filename());
        // Names the demo does not have are simply added, as LookTest does with Flat.shader.
        for (auto& [file, text] : replace) {
            if (text.empty()) continue;  // an empty text drops the file
            // The temporary stream closes at the end of the statement, so the text is on disk
            // before anything loads it.
            std::ofstream(dir / "Shaders" / file) << text;
        }
        // Drop what came from the previous folder, so that later loads read the new files.
        Resources::UnloadAll();
        Resources::SetFolder(dir.string());
    }

    // A camera object with a pipeline whose fields are set before its creation hook runs.
    VarnelShading::RenderPipeline* MakePipeline(const std::function<void(VarnelShading::RenderPipeline&)>& configure = {},
                                                const std::string& name = "Main Camera")
    {
        GameObject* go = GameObject::Create(name);
        // Kept inactive until configured: activating it below is what runs the creation hook,
        // which then sees the final fields.
        go->SetActive(false);
        // The camera goes on before configure is called, so the callback can fetch it from the
        // pipeline's object and set it up too.
        go->AddComponent<Camera>();
        auto* p = go->AddComponent<VarnelShading::RenderPipeline>();
        if (configure) configure(*p);
        go->SetActive(true);
        return p;
    }

    // Makes a new material per call, so changing one colour leaves other objects alone. The folder
    // in use must hold kFlatShader's text, or the lookup by name has nothing to find.
    Ref<Material> Flat(Color c)
    {
        auto m = New<Material>(Shader::Find("Test/Flat"));
        m->SetColor(c);
        return m;
    }
    static Ref<Material> MaterialOf(const std::string& shader, const std::map<std::string, Vector4>& values)
    {
        auto m = New<Material>(Shader::Find(shader));
        for (auto& [name, v] : values) m->SetVector(name, v);
        return m;
    }
    // A quad facing a camera that looks along +z, or any mesh by name.
    static GameObject* MeshObject(const std::string& name, Vector3 position, Vector3 scale, Ref<Material> mat,
                                  int layer = 0, const std::string& mesh = "Quad")
    {
        GameObject* go = GameObject::Create(name);
        go->layer = layer;
        go->transform()->SetPosition(position);
        go->transform()->SetLocalScale(scale);
        go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Named(mesh);
        go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(mat));
        return go;
    }

    // Gives the pipeline's own slot by member name, such as "bloomUp0", with the same rules as the
    // inspector's Get.
    static Ref<RenderTexture>& Target(VarnelShading::RenderPipeline& p, const std::string& name)
    {
        return VarnelShading::RenderPipelineInspector::Get(p, name);
    }
};

}  // namespace korel::test
