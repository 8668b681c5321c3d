/*
 * Renders whole frames through VarnelShading::RenderPipeline and reads pixels back to tell which
 * bloom, mirror and blur passes ran, in what order and from which input. The shaders above encode
 * their pass and their source in the colour they write, so the centre pixel of a target is usually
 * evidence enough. Settings made while a pipeline is created take full effect, while flags changed
 * later need _Refresh before the targets follow. For mirrors, a PlanarReflection takes a list of
 * meshes from its agents once, and queues them in the pipeline when the planar camera draws its
 * plane. The inspectors expose the cameras, the queue and those entries.
 */
#include "PipelineFixture.h"

#include <korel/core/Transform.h>

using namespace korel;
using VarnelShading::PlanarReflection;
using VarnelShading::RenderPipeline;
using Inspector = VarnelShading::RenderPipelineInspector;
using Entries = VarnelShading::PlanarReflectionInspector;

namespace {

// A "Bloom" whose pass p writes (p + 1) / 8 to red and the red of the level it follows to green (and the merge
// also reads "bloomDown0" into blue): every target then tells which pass drew it last and what ran before.
const char* const kTracingBloom = R"(@shader Bloom
@ztest Always
@zwrite Off
@cull Off
@common
uniform sampler2D bloomSetup;
uniform sampler2D bloomDown0;
uniform sampler2D bloomDown1;
uniform sampler2D bloomDown2;
uniform sampler2D bloomUp0;
uniform sampler2D bloomUp1;
#define VERTEX out vec2 uv; void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@pass
@vertex
VERTEX
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(1.0 / 8.0, 0.0, 0.0, 1.0); }
@pass
@vertex
VERTEX
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(2.0 / 8.0, texture(bloomSetup, uv).r, 0.0, 1.0); }
@pass
@vertex
VERTEX
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(3.0 / 8.0, texture(bloomDown0, uv).r, 0.0, 1.0); }
@pass
@vertex
VERTEX
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(4.0 / 8.0, texture(bloomDown1, uv).r, 0.0, 1.0); }
@pass
@vertex
VERTEX
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(5.0 / 8.0, texture(bloomDown2, uv).r, 0.0, 1.0); }
@pass
@vertex
VERTEX
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(6.0 / 8.0, texture(bloomUp0, uv).r, 0.0, 1.0); }
@pass
@vertex
VERTEX
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(7.0 / 8.0, texture(bloomUp1, uv).r, texture(bloomDown0, uv).r, 1.0); }
)";

// A blur that shows what it read: "mirrorShadowRES" to red, and green when "mirrorShadowRT" is not bound to
// the target being drawn (so sampling it would read the unblurred image).
const char* const kTracingBlur = R"(@shader Planar_blur
@ztest Always
@zwrite Off
@cull Off
@common
uniform sampler2D mirrorShadowRES;
@pass
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(texture(mirrorShadowRES, uv).r, 0.5, 0.0, 1.0); }
)";


// Gives each test the tracing shaders, and helpers to place quads and to check the centre of a
// target.
class FramePassesTest : public test::PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        // Replaced by file name before a test makes its pipeline, so that the passes draw with the
        // tracing versions from the first frame.
        UseShaders({{"Bloom.shader", kTracingBloom}, {"Planar_blur.shader", kTracingBlur}, {"Flat.shader", test::kFlatShader}});
    }
    GameObject* Quad(const std::string& name, Vector3 position, float size, Ref<Material> mat, int layer = 0)
    {
        return MeshObject(name, position, {size, size, 1}, std::move(mat), layer);
    }
    static Color Centre(RenderTexture* rt) { return rt->ReadPixel(rt->width() / 2, rt->height() / 2); }
    // The ASSERT only leaves this helper, not the test that called it, so the checks after a
    // missing target still run and report. The tolerance of 0.01 is far below the step of 0.125
    // between two passes, so neighbouring passes cannot be confused.
    static void ExpectRG(RenderTexture* rt, float r, float g, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_NE(rt, nullptr);
        Color c = Centre(rt);
        EXPECT_NEAR(c.r, r, 0.01f);
        EXPECT_NEAR(c.g, g, 0.01f);
    }
};

TEST_F(FramePassesTest, HighQualityChainRunsSevenPassesInOrder)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enableBloom = true;
        r.highQuality = true;
        r.resolution = RenderPipeline::Quality::Low;
    });
    RunFrames(2);
    // Pass 1 writes red 2/8, and its green is the red it found in "bloomSetup". By the second
    // frame that target still holds 7/8 from the merge of the first, so a green of 1/8 shows that
    // the setup pass ran again before this one.
    ExpectRG(Target(*p, "bloomDown0").get(), 2 / 8.0f, 1 / 8.0f, "down 0 after setup");
    ExpectRG(Target(*p, "bloomDown1").get(), 3 / 8.0f, 2 / 8.0f, "down 1 after down 0");
    ExpectRG(Target(*p, "bloomDown2").get(), 4 / 8.0f, 3 / 8.0f, "down 2 after down 1");
    // The way up starts from the smallest level: pass 4 writes 5/8 and reads the 4/8 that pass 3
    // left in "bloomDown2".
    ExpectRG(Target(*p, "bloomUp0").get(), 5 / 8.0f, 4 / 8.0f, "up 0 after down 2");
    ExpectRG(Target(*p, "bloomUp1").get(), 6 / 8.0f, 5 / 8.0f, "up 1 after up 0");
    // The merge is pass 6: red 7/8, green 6/8 from "bloomUp1". It overwrites the setup result,
    // which is why the setup pass can only be seen through the green of "bloomDown0".
    ExpectRG(Target(*p, "bloomSetup").get(), 7 / 8.0f, 6 / 8.0f, "the merge last, into the setup level");
    // Blue is the second input of the merge: the 2/8 in the red of "bloomDown0".
    EXPECT_NEAR(Centre(Target(*p, "bloomSetup").get()).b, 2 / 8.0f, 0.01f);
}

TEST_F(FramePassesTest, PlainChainRunsThreePasses)
{
    // HDR without bloom must run the same short chain as bloom without HDR: setup, down 0 and
    // merge, which are shader passes 0, 1 and 6.
    for (bool hdrAlone : {false, true}) {
        SCOPED_TRACE(hdrAlone ? "HDR alone" : "bloom");
        auto* p = MakePipeline([&](RenderPipeline& r) {
            r.enableBloom = !hdrAlone;
            r.enableHDR = hdrAlone;
            r.resolution = RenderPipeline::Quality::Low;
        });
        RunFrames(2);
        // The levels that only the high quality chain uses must not even be allocated.
        for (const char* t : {"bloomDown1", "bloomDown2", "bloomUp0", "bloomUp1"}) EXPECT_FALSE(Target(*p, t).isSet()) << t;
        ExpectRG(Target(*p, "bloomDown0").get(), 2 / 8.0f, 1 / 8.0f, "down 0 after setup");
        // Green is what the merge reads from "bloomUp1". No such target exists here, so it is 0
        // where the full chain gives 6/8.
        ExpectRG(Target(*p, "bloomSetup").get(), 7 / 8.0f, 0, "the merge, with no up-sampled level");
        EXPECT_NEAR(Centre(Target(*p, "bloomSetup").get()).b, 2 / 8.0f, 0.01f);
        // The pipeline goes, and a frame runs without it, before the next round makes its own.
        Destroy(p->gameObject());
        RunFrames(1);
    }
}

TEST_F(FramePassesTest, FlagsTurnedOnWithoutRefreshSkipTheMissingTargets)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enableBloom = true;
        r.enablePlanarFX = true;
        r.resolution = RenderPipeline::Quality::Low;
    });
    // Set after the pipeline was made and with no refresh, so the flags ask for passes whose
    // targets were never created. The passes have to look at the targets, not only at the flags.
    p->highQuality = true;
    p->blurPlanarFX = true;
    RunFrames(2);
    // The short chain is still drawn in full: the merge runs, with nothing to read from
    // "bloomUp1".
    ExpectRG(Target(*p, "bloomSetup").get(), 7 / 8.0f, 0, "the merge still runs");
    EXPECT_FALSE(Target(*p, "bloomDown1").isSet());
    EXPECT_FALSE(Target(*p, "mirrorShadowBlurRT").isSet());
    // Creates the targets that the flags now call for, so the next frame can run all seven passes.
    p->_Refresh();
    RunFrames(1);
    ExpectRG(Target(*p, "bloomSetup").get(), 7 / 8.0f, 6 / 8.0f, "after a refresh, the full chain");
}

TEST_F(FramePassesTest, NoBloomPassWithoutBloomOrHdr)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enableBloom = true;
        r.resolution = RenderPipeline::Quality::Low;
    });
    // One frame with bloom on, so that the setup target has been in use before bloom is turned
    // off.
    RunFrames(1);
    p->enableBloom = false;
    p->_Refresh();
    RenderTexture* setup = Target(*p, "bloomSetup").get();
    ASSERT_NE(setup, nullptr);  // kept while post-processing is on
    // Painted blue as a marker. The setup pass would leave blue at 0 and the merge at no more than
    // 2/8, so a blue of 1 two frames later means that neither drew here.
    Graphics::SetRenderTarget(setup);
    GL::Clear(false, true, Color(0, 0, 1, 1));
    RunFrames(2);
    Color c = Centre(setup);
    EXPECT_NEAR(c.b, 1, 0.01f);
    EXPECT_NEAR(c.r, 0, 0.01f);
}

TEST_F(FramePassesTest, PlanarPassFollowsTheMainCameraAndDrawsLayer30OverBlack)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enablePlanarFX = true;
        r.resolution = RenderPipeline::Quality::Low;
    });
    Camera* main = Inspector::mainCamera(*p);
    main->transform()->SetPosition({1, 2, -3});
    main->transform()->SetEulerAngles({10, 20, 0});
    Quad("plane", {1, 2, 10}, 1, Flat({0, 1, 0, 1}), 30);
    // Nearer than the plane and a hundred units wide: if the planar camera drew this layer, red
    // would cover the green quad in the middle and the black corners as well.
    Quad("ordinary", {1, 2, 5}, 100, Flat({1, 0, 0, 1}), 0);  // not on layer 30: not in the mirror
    RunFrames(1);
    Camera* planar = Inspector::planarCamera(*p);
    // The matrices must be equal to the last bit, because any difference would shift the mirror
    // against the main image. The position and angles below get a tolerance, since angles are not
    // kept exactly through a rotation.
    EXPECT_EQ(planar->worldToCameraMatrix(), main->worldToCameraMatrix());
    EXPECT_EQ(planar->projectionMatrix(), main->projectionMatrix());
    Vector3 pos = planar->transform()->position();
    EXPECT_NEAR(pos.x, 1, 1e-5f);
    EXPECT_NEAR(pos.y, 2, 1e-5f);
    EXPECT_NEAR(pos.z, -3, 1e-5f);
    Vector3 euler = planar->transform()->eulerAngles();
    EXPECT_NEAR(euler.x, 10, 1e-3f);
    EXPECT_NEAR(euler.y, 20, 1e-3f);
    EXPECT_EQ(Inspector::agents(*p).commandCount(), 0) << "no PlanarReflection in view";
    EXPECT_FALSE(planar->enabled());

    // Looking straight at it: the small layer-30 quad in the middle of the mirror, opaque black around it.
    main->transform()->SetEulerAngles({0, 0, 0});
    RunFrames(1);
    RenderTexture* mirror = Target(*p, "mirrorShadowRT").get();
    // Opposite corners: the quad is one unit wide and 13 units away, so it does not reach them and
    // the clear colour shows, with alpha 1.
    EXPECT_EQ(mirror->ReadPixel(0, 0), Color(0, 0, 0, 1));
    EXPECT_EQ(mirror->ReadPixel(mirror->width() - 1, mirror->height() - 1), Color(0, 0, 0, 1));
    Color middle = Centre(mirror);
    EXPECT_NEAR(middle.g, 1, 0.01f);
    EXPECT_NEAR(middle.r, 0, 0.01f);
}

TEST_F(FramePassesTest, AgentsOfPlanesInViewAreDrawnIntoTheMirror)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enablePlanarFX = true;
        r.resolution = RenderPipeline::Quality::Low;
    });
    // The agent itself is on a layer the planar camera skips: only the queued draw can put it in the mirror.
    GameObject* agent = Quad("agent", {0, 0, 6}, 1, Flat({1, 0, 0, 1}), 0);
    agent->SetActive(false);  // not drawn by the main camera either
    GameObject* plane = Quad("plane", {0, 0, 8}, 30, Flat({0, 0, 0.5f, 1}), 30);
    // Inactive while the component is added and its list filled: the entries are taken when the
    // plane becomes active, so the agents must be in place before that.
    plane->SetActive(false);
    auto* reflection = plane->AddComponent<PlanarReflection>();
    reflection->staticAgents = {RefTo(agent)};
    plane->SetActive(true);
    // One sub-mesh with one material makes one entry. An inactive agent counts all the same.
    ASSERT_EQ(Entries::Entries(*reflection).size(), 1u);

    RunFrames(1);
    // The plane was drawn once by the planar camera, so its single entry was queued once.
    EXPECT_EQ(Inspector::agents(*p).commandCount(), 1);
    RenderTexture* mirror = Target(*p, "mirrorShadowRT").get();
    Color centre = Centre(mirror);
    EXPECT_NEAR(centre.r, 1, 0.01f) << "the agent, drawn after the plane";
    // Near the left edge the small agent does not reach, but the plane, 30 units wide, does. Blue
    // without red shows that the mirror holds both.
    Color edge = mirror->ReadPixel(2, mirror->height() / 2);
    EXPECT_NEAR(edge.b, 0.5f, 0.01f) << "the plane";
    EXPECT_NEAR(edge.r, 0, 0.01f);

    // Queued outside the planar render: dropped by the next pass before drawing.
    RenderPipeline::RenderAgent(Mesh::Named("Quad").get(), Matrix4x4::Identity(), Flat({1, 1, 1, 1}).get(), 0);
    // The command of the last frame is still in the queue, and this one joins it. The queue is
    // emptied at the start of the next planar pass, not at the end of a frame.
    EXPECT_EQ(Inspector::agents(*p).commandCount(), 2);
    RunFrames(1);
    // One and not three: the pass dropped both old commands, then the plane queued its agent
    // again.
    EXPECT_EQ(Inspector::agents(*p).commandCount(), 1);

    // A plane behind the camera is culled: it queues nothing and the mirror holds no agent.
    plane->transform()->SetPosition({0, 0, -8});
    RunFrames(1);
    EXPECT_EQ(Inspector::agents(*p).commandCount(), 0);
    EXPECT_NEAR(Centre(mirror).r, 0, 0.01f);
    // Back in view, the plane queues its agent again with no refresh and no new collection of
    // entries.
    plane->transform()->SetPosition({0, 0, 8});
    RunFrames(1);
    EXPECT_EQ(Inspector::agents(*p).commandCount(), 1);

    // A plane the planar camera does not draw queues nothing.
    plane->SetActive(false);
    RunFrames(1);
    EXPECT_EQ(Inspector::agents(*p).commandCount(), 0);
}

// The mirror must be finished before the blur reads it, and the blur must draw into a target of
// its own.
TEST_F(FramePassesTest, BlurReadsTheUnblurredMirrorIntoItsTarget)
{
    auto* p = MakePipeline([](RenderPipeline& r) {
        r.enablePlanarFX = true;
        r.blurPlanarFX = true;
        r.resolution = RenderPipeline::Quality::Low;
    });
    Quad("plane", {0, 0, 5}, 30, Flat({0.8f, 0, 0, 1}), 30);
    RunFrames(1);
    RenderTexture* blurred = Target(*p, "mirrorShadowBlurRT").get();
    Color c = Centre(blurred);
    // Red 0.8 is the plane as the blur read it from the unblurred mirror. The green of 0.5 is
    // written by the blur shader alone, so the pixel cannot be a plain copy of the mirror.
    EXPECT_NEAR(c.r, 0.8f, 0.01f);
    EXPECT_NEAR(c.g, 0.5f, 0.01f);
    // Without the blur, nothing draws into the blur target.
    p->blurPlanarFX = false;
    p->_Refresh();
    Graphics::SetRenderTarget(blurred);
    GL::Clear(false, true, Color(0, 0, 1, 1));
    RunFrames(1);
    // The blur shader writes 0 to blue, so the blue just painted survives only if no blur pass
    // ran.
    EXPECT_NEAR(Centre(blurred).b, 1, 0.01f);
}

// An agent gives one entry for each pair of sub-mesh and material, as many as the smaller of the
// two counts. Agents lacking a part give none and do not stop the ones after them.
TEST_F(FramePassesTest, RenderablesCountSubMeshesAgainstMaterials)
{
    // Every sub-mesh is the same triangle; only the number of them matters here.
    auto withSubMeshes = [](int n) {
        auto mesh = New<Mesh>();
        mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh->SetSubMeshCount(n);
        for (int i = 0; i < n; ++i) mesh->SetTriangles({0, 1, 2}, i);
        return mesh;
    };
    auto agent = [&](const std::string& name, int subMeshes, int materials) {
        GameObject* go = GameObject::Create(name);
        // Placed by its counts, so the agents have different matrices: (3, 2, 0) and (1, 3, 0) for
        // the two that give entries.
        go->transform()->SetPosition({float(subMeshes), float(materials), 0});
        go->AddComponent<MeshFilter>()->sharedMesh = withSubMeshes(subMeshes);
        auto* r = go->AddComponent<MeshRenderer>();
        for (int i = 0; i < materials; ++i) r->sharedMaterials.push_back(Flat({float(i), 0, 0, 1}));
        return go;
    };
    GameObject* threeByTwo = agent("3 sub-meshes, 2 materials", 3, 2);
    GameObject* oneByThree = agent("1 sub-mesh, 3 materials", 1, 3);
    GameObject* noFilter = GameObject::Create("no filter");
    noFilter->AddComponent<MeshRenderer>()->sharedMaterials.push_back(Flat({1, 1, 1, 1}));
    GameObject* noMesh = agent("no mesh", 1, 1);
    // Has a filter and a renderer but no mesh, unlike the two objects that lack a whole component.
    noMesh->GetComponent<MeshFilter>()->sharedMesh = {};
    GameObject* noRenderer = GameObject::Create("no renderer");
    noRenderer->AddComponent<MeshFilter>()->sharedMesh = withSubMeshes(1);
    Ref<GameObject> destroyed = RefTo(agent("destroyed", 1, 1));
    // Gone at once, so the list below holds a reference to an object that no longer exists when
    // the entries are taken.
    DestroyImmediate(destroyed);

    GameObject* plane = GameObject::Create("plane");
    plane->SetActive(false);
    auto* reflection = plane->AddComponent<PlanarReflection>();
    // The two good agents stand first and last, with an object without a filter, an empty
    // reference, one without a mesh, one without a renderer and a destroyed one between them.
    reflection->staticAgents = {RefTo(threeByTwo), RefTo(noFilter), {}, RefTo(noMesh), RefTo(noRenderer),
                                destroyed, RefTo(oneByThree)};
    // Taken before the plane is activated, to compare with the matrix stored in the entries.
    Matrix4x4 first = threeByTwo->transform()->localToWorldMatrix();
    plane->SetActive(true);

    auto entries = Entries::Entries(*reflection);
    // 3 sub-meshes with 2 materials give 2 entries, and 1 sub-mesh with 3 materials gives 1; the
    // five others add nothing.
    ASSERT_EQ(entries.size(), 3u);
    const Renderer* r32 = threeByTwo->GetComponent<Renderer>();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(entries[size_t(i)].submeshIndex, i);
        EXPECT_EQ(entries[size_t(i)].mesh, threeByTwo->GetComponent<MeshFilter>()->sharedMesh.get());
        EXPECT_EQ(entries[size_t(i)].material, r32->sharedMaterials[size_t(i)].get());
        EXPECT_EQ(entries[size_t(i)].transform, first);
    }
    // The last agent: its only sub-mesh takes the first material, and materials 1 and 2 are left
    // out.
    EXPECT_EQ(entries[2].submeshIndex, 0);
    EXPECT_EQ(entries[2].material, oneByThree->GetComponent<Renderer>()->sharedMaterials[0].get());

    // Taken once: later moves and list changes do not reach the entries.
    threeByTwo->transform()->SetPosition({9, 9, 9});
    reflection->staticAgents.clear();
    EXPECT_EQ(Entries::Entries(*reflection).size(), 3u);
    EXPECT_EQ(Entries::Entries(*reflection)[0].transform, first);
}

TEST_F(FramePassesTest, PlaneWithoutEntriesQueuesNothing)
{
    auto* p = MakePipeline([](RenderPipeline& r) { r.enablePlanarFX = true; });
    GameObject* plane = Quad("plane", {0, 0, 5}, 10, Flat({0, 0, 0, 1}), 30);
    auto* reflection = plane->AddComponent<PlanarReflection>();
    // An object with neither a mesh nor a renderer yields no entry. The plane itself is on the
    // mirror layer, so the empty queue below comes from the lack of entries and not from the
    // layer.
    reflection->staticAgents = {Ref<GameObject>(GameObject::Create("empty"))};
    EXPECT_FALSE(Entries::HasEntries(*reflection));
    RunFrames(1);
    EXPECT_EQ(Inspector::agents(*p).commandCount(), 0);
}

TEST_F(FramePassesTest, AgentsGoToThePipelineCreatedLast)
{
    // The order of these two lines is the point: the second pipeline takes over as the receiver of
    // agents, although the first is still alive.
    auto* first = MakePipeline([](RenderPipeline& r) { r.enablePlanarFX = true; }, "First Camera");
    auto* second = MakePipeline([](RenderPipeline& r) { r.enablePlanarFX = true; }, "Second Camera");
    Ref<Material> mat = Flat({1, 1, 1, 1});
    RenderPipeline::RenderAgent(Mesh::Named("Cube").get(), Matrix4x4::Identity(), mat.get(), 0);
    EXPECT_EQ(Inspector::agents(*first).commandCount(), 0);
    EXPECT_EQ(Inspector::agents(*second).commandCount(), 1);

    // The last one gone, `singleton` still names it: agents go nowhere.
    Destroy(second->gameObject());
    RunFrames(1);
    // The first pipeline is still there, but agents do not fall back to it once the later one is
    // destroyed.
    RenderPipeline::RenderAgent(Mesh::Named("Cube").get(), Matrix4x4::Identity(), mat.get(), 0);
    EXPECT_EQ(Inspector::agents(*first).commandCount(), 0);
}

// No pipeline is made in this test, so there is no queue to receive the agent. Null mesh and
// material pointers must be harmless then too; reaching the end without a crash is the whole
// check.
TEST_F(FramePassesTest, RenderAgentWithoutPipelineDoesNothing)
{
    Ref<Material> mat = Flat({1, 1, 1, 1});
    RenderPipeline::RenderAgent(Mesh::Named("Cube").get(), Matrix4x4::Identity(), mat.get(), 0);
    RenderPipeline::RenderAgent(nullptr, Matrix4x4::Identity(), nullptr, 3);
    SUCCEED();
}

TEST_F(FramePassesTest, DisplayWithoutMaterialDrawsNothing)
{
    GameObject* go = GameObject::Create("screen camera");
    auto* cam = go->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0.25f, 0, 1};
    auto* display = go->AddComponent<VarnelShading::Display>();
    RunFrames(1);
    // With no material the display must leave the camera's image alone, so the background green is
    // still there.
    EXPECT_NEAR(ScreenTarget::ReadPixel(10, 10).g, 0.25f, 0.01f);
    display->blitMaterial = Flat({1, 0, 0, 1});
    RunFrames(1);
    // Once set, the material covers the screen from the next frame on, even at a pixel close to
    // the corner.
    EXPECT_NEAR(ScreenTarget::ReadPixel(10, 10).r, 1, 0.01f);
}

}  // namespace
