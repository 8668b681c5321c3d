/*
 * Renders small scenes into a 32 by 32 texture, then checks single pixels and the order of the
 * camera's callbacks. The tests build objects with the fixture's helpers, and RunFrames drives the
 * cameras, which write the target that Centre and ReadPixel read back. Recorder components report
 * their callbacks through Note to the list g_calls points at. A test that wants the list sets the
 * pointer to a local vector and must null it before the vector goes away.
 */
#include "RenderFixture.h"

#include <korel/assets/Resources.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/Scene.h>

#include <fstream>

namespace render_test {
namespace {

class CameraTest : public RenderTest {
protected:
    // Built with the fixture object, before SetUp runs, so every test gets a new target.
    Ref<RenderTexture> target = MakeTarget(32, 32);
    Color Centre() { return target->ReadPixel(16, 16); }
};

// Writes what the engine calls on it, in order.
std::vector<std::string>* g_calls = nullptr;
// Drops the call while no list is set, so a Recorder also works in tests that only look at pixels.
void Note(const std::string& s)
{
    if (g_calls) g_calls->push_back(s);
}

class Recorder : public Component {
public:
    std::string tagName;
    // Off by default; when on, the camera renders into an intermediate image and the picture
    // reaches the target through OnRenderImage.
    bool imageHook = false;
    Ref<Material> imageMaterial;
    void OnPreCull() override { Note(tagName + ".PreCull"); }
    void OnPreRender() override { Note(tagName + ".PreRender"); }
    void OnPostRender() override { Note(tagName + ".PostRender"); }
    void OnWillRenderObject() override { Note(tagName + ".WillRender:" + (Camera::current() ? Camera::current()->gameObject()->name() : "")); }
    bool HasRenderImageHook() const override { return imageHook; }
    void OnRenderImage(RenderTexture* src, RenderTexture* dst) override
    {
        Note(tagName + ".RenderImage");
        EXPECT_NE(src, nullptr);
        Graphics::Blit(src, dst, imageMaterial.get());
    }
};

TEST_F(CameraTest, ClearsItsTargetWithTheBackgroundColour)
{
    MakeCamera("Cam", target.get(), Color(0.2f, 0.4f, 0.6f, 1));
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_COLOR(target->ReadPixel(0, 31), Color(0.2f, 0.4f, 0.6f, 1));
}

TEST_F(CameraTest, DrawsOnlyTheLayersOfItsCullingMask)
{
    auto* cam = MakeCamera("Cam", target.get(), Color::black());
    MeshObject("Quad", {0, 0, 0}, {4, 4, 1}, SolidMaterial(Color(1, 0, 0, 1), UnlitShader()), 5);
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(1, 0, 0, 1));
    // Every layer but 5, then below only 5; a change of the mask shows in the next frame.
    cam->cullingMask = ~(1 << 5);
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color::black());
    cam->cullingMask = 1 << 5;
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(1, 0, 0, 1));
}

// The camera looks along +z with x to the right and y up, in perspective and orthographic projection.
TEST_F(CameraTest, WorldRightAndUpAppearRightAndUp)
{
    auto* cam = MakeCamera("Cam", target.get(), Color::black());
    // Covers x from 1 to 3. Its middle lands at pixel 16 + 2 / 5.77 * 16 = 21.5 in perspective and
    // 16 + 2 / 5 * 16 = 22.4 in orthographic projection, so pixel 22 is inside it both times.
    MeshObject("Right", {2, 0, 0}, {2, 2, 1}, SolidMaterial(Color(1, 0, 0, 1), UnlitShader()));
    MeshObject("Up", {0, 2, 0}, {2, 2, 1}, SolidMaterial(Color(0, 1, 0, 1), UnlitShader()));
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        cam->orthographic = ortho;
        cam->orthographicSize = 5;
        RunFrames(1);
        // Perspective: fov 60 at distance 10 shows about +-5.8 units; orthographic +-5.
        EXPECT_COLOR(target->ReadPixel(22, 16), Color(1, 0, 0, 1));
        // Pixel 9 mirrors pixel 22 in a 32-pixel row, so a flipped axis would put the colour here.
        EXPECT_COLOR(target->ReadPixel(9, 16), Color::black());
        EXPECT_COLOR(target->ReadPixel(16, 22), Color(0, 1, 0, 1));
        EXPECT_COLOR(target->ReadPixel(16, 9), Color::black());
    }
}

TEST_F(CameraTest, NearerOpaqueObjectsHideFartherOnes)
{
    MakeCamera("Cam", target.get(), Color::black());
    // Created first, so drawing in creation order without a depth test would leave Far on top.
    MeshObject("Near", {0, 0, -1}, {2, 2, 1}, SolidMaterial(Color(0, 0, 1, 1), UnlitShader()));
    MeshObject("Far", {0, 0, 1}, {6, 6, 1}, SolidMaterial(Color(1, 0, 0, 1), UnlitShader()));
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(0, 0, 1, 1));
    // Row 22 is above Near, which ends about 3 pixels from the middle, but still on Far.
    EXPECT_COLOR(target->ReadPixel(16, 22), Color(1, 0, 0, 1));
}

TEST_F(CameraTest, CamerasRenderInDepthOrder)
{
    std::vector<std::string> calls;
    g_calls = &calls;
    // Created out of depth order, so that creation order cannot give the expected result by
    // chance.
    auto* late = MakeCamera("Late", target.get(), Color(0, 1, 0, 1), 5);
    auto* early = MakeCamera("Early", target.get(), Color(1, 0, 0, 1), -1);
    auto* mid = MakeCamera("Mid", target.get(), Color(0, 0, 1, 1), 0);
    // Drawing after Early without clearing, Mid leaves Early's red in place, which the last check
    // relies on.
    mid->clearFlags = CameraClearFlags::Nothing;
    for (Camera* c : {late, early, mid}) c->gameObject()->AddComponent<Recorder>()->tagName = c->gameObject()->name();
    RunFrames(1);
    g_calls = nullptr;
    std::vector<std::string> preRenders;
    for (auto& c : calls)
        if (c.find(".PreRender") != std::string::npos) preRenders.push_back(c);
    EXPECT_EQ(preRenders, (std::vector<std::string>{"Early.PreRender", "Mid.PreRender", "Late.PreRender"}));
    EXPECT_COLOR(Centre(), Color(0, 1, 0, 1));
    late->depth = -5;
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(1, 0, 0, 1));  // Early now clears last; Mid clears nothing
}

TEST_F(CameraTest, HooksRunInOrderAroundTheCamerasRender)
{
    std::vector<std::string> calls;
    g_calls = &calls;
    auto* cam = MakeCamera("Cam", target.get(), Color::black());
    auto* rec = cam->gameObject()->AddComponent<Recorder>();
    rec->tagName = "cam";
    rec->imageHook = true;
    auto* seen = MeshObject("Seen", {0, 0, 0}, {2, 2, 1}, SolidMaterial(Color(1, 0, 0, 1), UnlitShader()));
    seen->AddComponent<Recorder>()->tagName = "seen";
    auto* hidden = MeshObject("Hidden", {0, 0, 0}, {2, 2, 1}, SolidMaterial(Color(1, 0, 0, 1), UnlitShader()), 7);
    hidden->AddComponent<Recorder>()->tagName = "hidden";
    cam->cullingMask = ~(1 << 7);
    RunFrames(1);
    g_calls = nullptr;
    // The whole list is compared, so a call from the hidden object, or any extra one, fails.
    // Renderers hear of the draw between the camera's PreCull and PreRender.
    EXPECT_EQ(calls, (std::vector<std::string>{"cam.PreCull", "seen.WillRender:Cam", "cam.PreRender", "cam.PostRender",
                                               "cam.RenderImage"}));
}

// A camera culls renderers whose world bounds lie outside its view: only those it draws hear that they are
// about to be rendered.
TEST_F(CameraTest, RenderersOutsideTheViewAreCulledAndNotToldTheyRender)
{
    std::vector<std::string> calls;
    g_calls = &calls;
    auto* cam = MakeCamera("Cam", target.get(), Color::black());
    cam->farClipPlane = 100;
    struct Case {
        const char* name;
        Vector3 position;
        float size;
    };
    // The camera stands at z = -10 and shows about 5.8 units to each side at z = 0. The far plane
    // is then at z = 90, short of 120. The quad partly in covers x from -9 to -5 and so crosses
    // the left edge at -5.8; a test of its centre alone would cull it.
    const Case cases[] = {{"ahead", {0, 0, 0}, 1},         {"behind", {0, 0, -20}, 1},
                          {"far left", {-30, 0, 0}, 1},     {"past the far plane", {0, 0, 120}, 1},
                          {"partly in", {-7, 0, 0}, 4},     {"below", {0, -30, 0}, 1}};
    for (const Case& c : cases)
        MeshObject(c.name, c.position, {c.size, c.size, 1}, SolidMaterial(Color(1, 0, 0, 1), UnlitShader()))
            ->AddComponent<Recorder>()
            ->tagName = c.name;
    RunFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"ahead.WillRender:Cam", "partly in.WillRender:Cam"}));

    // Turned around, the camera sees what was behind it, and draws it.
    calls.clear();
    cam->transform()->SetEulerAngles({0, 180, 0});
    // Turned to face the camera, and without a Recorder, so it adds no call.
    MeshObject("behind, green", {0, 0, -21}, {20, 20, 1}, SolidMaterial(Color(0, 1, 0, 1), UnlitShader()))
        ->transform()
        ->SetEulerAngles({0, 180, 0});
    RunFrames(1);
    g_calls = nullptr;
    EXPECT_EQ(calls, (std::vector<std::string>{"behind.WillRender:Cam"}));
    // The nearer red quad now shows its back, which is not drawn, so the green one behind it is
    // seen.
    EXPECT_COLOR(Centre(), Color(0, 1, 0, 1));
}

TEST_F(CameraTest, ImageHookGetsTheRenderedImageAndWritesTheTarget)
{
    auto* cam = MakeCamera("Cam", target.get(), Color(0.25f, 0.5f, 1, 1));
    cam->allowHDR = false;
    auto* rec = cam->gameObject()->AddComponent<Recorder>();
    rec->imageHook = true;
    // Inverting makes the result differ from both the scene and a plain copy: (0.25, 0.5, 1)
    // becomes (0.75, 0.5, 0).
    rec->imageMaterial = New<Material>(Shader::FromSource(R"(@shader Test/Invert
@ztest Always
@zwrite Off
@common
uniform sampler2D _MainTex;
@pass
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(vec3(1.0) - texture(_MainTex, uv).rgb, 1.0); }
)"));
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(0.75f, 0.5f, 0, 1));
    EXPECT_EQ(RenderTexture::PoolInUse(), 0);  // the intermediate image went back
}

TEST_F(CameraTest, CommandBufferAfterEverythingDrawsOverTheScene)
{
    auto* cam = MakeCamera("Cam", target.get(), Color::black());
    MeshObject("Scene", {0, 0, 0}, {20, 20, 1}, SolidMaterial(Color(1, 0, 0, 1), UnlitShader()));
    // Buffers are handed raw pointers and run later, in RunFrames, so the material stays in scope
    // until the buffer is done with.
    auto green = SolidMaterial(Color(0, 1, 0, 1), UnlitShader());
    auto cb = std::make_shared<CommandBuffer>("After");
    // In front of the scene's quad: it is drawn later and passes the depth test.
    cb->DrawMesh(Mesh::Named("Quad").get(), Matrix4x4::TRS({0, 0, -1}, {}, {2, 2, 1}), green.get());
    cam->AddCommandBuffer(CameraEvent::AfterEverything, cb);
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(0, 1, 0, 1));
    EXPECT_COLOR(target->ReadPixel(2, 2), Color(1, 0, 0, 1));
    EXPECT_EQ(cam->commandBufferCount(), 1);

    cam->RemoveCommandBuffer(CameraEvent::AfterEverything, cb);
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(1, 0, 0, 1));
}

TEST_F(CameraTest, CommandBufferRunsAfterTheImageHooksIntoTheCameraTarget)
{
    std::vector<std::string> calls;
    auto* cam = MakeCamera("Cam", target.get(), Color(1, 0, 0, 1));
    auto* rec = cam->gameObject()->AddComponent<Recorder>();
    rec->imageHook = true;
    auto cb = std::make_shared<CommandBuffer>();
    auto blue = SolidMaterial(Color(0, 0, 1, 1));
    // Clears colour only and keeps depth. The blue draw after it must win, which shows that
    // commands run in the order recorded.
    cb->ClearRenderTarget(false, true, Color(0, 1, 0, 1));
    cb->DrawFullScreen(blue.get());
    cam->AddCommandBuffer(CameraEvent::AfterEverything, cb);
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(0, 0, 1, 1));
    // The clear in the buffer hit the camera's target, not the intermediate image.
    cb->Clear();
    // The camera shares this buffer, so refilling it takes effect without adding it again. A clear
    // of the intermediate image would come after the hook's copy and leave the target red.
    cb->ClearRenderTarget(false, true, Color(0, 1, 0, 1));
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(0, 1, 0, 1));
}

TEST_F(CameraTest, CommandBufferTemporaryTargetsByPropertyId)
{
    auto* cam = MakeCamera("Cam", target.get(), Color::black());
    int tempId = Shader::PropertyToID("_TempImage");
    auto cb = std::make_shared<CommandBuffer>();
    auto yellow = SolidMaterial(Color(1, 1, 0, 1));
    // The id stands for the texture in the commands that follow. It is created, drawn to, copied
    // and only then released, as the copy still reads it; its 8 by 8 pixels are stretched over the
    // target.
    cb->GetTemporaryRT(tempId, 8, 8);
    cb->SetRenderTarget(tempId);
    cb->DrawFullScreen(yellow.get());
    cb->Blit(tempId, BuiltinRenderTextureType::CameraTarget);
    cb->ReleaseTemporaryRT(tempId);
    cam->AddCommandBuffer(CameraEvent::AfterEverything, cb);
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(1, 1, 0, 1));
    EXPECT_EQ(RenderTexture::PoolInUse(), 0);
}

TEST_F(CameraTest, DisabledCamerasRenderOnlyWhenAsked)
{
    auto* cam = MakeCamera("Cam", target.get(), Color(0, 1, 0, 1));
    cam->SetEnabled(false);
    // The target is painted red by hand, since a camera that does not render leaves no trace; red
    // after the frame proves it stayed idle.
    Graphics::SetRenderTarget(target.get());
    GL::Clear(true, true, Color(1, 0, 0, 1));
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(1, 0, 0, 1));
    // Renders at once, with no frame run and the camera still disabled.
    cam->Render();
    EXPECT_COLOR(Centre(), Color(0, 1, 0, 1));
}

// A camera rendering another camera from its pre-render hook (as a mirror pass does) keeps its own target.
TEST_F(CameraTest, NestedRenderRestoresTheOuterCamerasState)
{
    auto mirror = MakeTarget(16, 16);
    auto* inner = MakeCamera("Inner", mirror.get(), Color(0, 0, 1, 1));
    // Disabled, so it renders only when the outer camera's hook calls it.
    inner->SetEnabled(false);
    auto* outer = MakeCamera("Outer", target.get(), Color::black());
    MeshObject("Scene", {0, 0, 0}, {2, 2, 1}, SolidMaterial(Color(1, 0, 0, 1), UnlitShader()));
    // Its hook runs after the outer camera's culling and before its drawing, when a changed target
    // or matrix would spoil the outer image.
    struct Prepass : Component {
        Camera* other = nullptr;
        void OnPreRender() override { other->Render(); }
    };
    outer->gameObject()->AddComponent<Prepass>()->other = inner;
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(1, 0, 0, 1));
    EXPECT_COLOR(target->ReadPixel(1, 1), Color::black());
    EXPECT_COLOR(mirror->ReadPixel(1, 1), Color(0, 0, 1, 1));
    EXPECT_EQ(Camera::current(), nullptr);
}

TEST_F(CameraTest, OwnMaterialInstanceLeavesTheSharedMaterialAlone)
{
    MakeCamera("Cam", target.get(), Color::black());
    auto shared = SolidMaterial(Color(1, 0, 0, 1), UnlitShader());
    auto* a = MeshObject("A", {-3, 0, 0}, {2, 2, 1}, shared);
    auto* b = MeshObject("B", {3, 0, 0}, {2, 2, 1}, shared);
    auto* r = a->GetComponent<MeshRenderer>();
    // The first call makes a copy for this renderer and puts it in place of the shared one, so
    // sharedMaterial returns the copy from then on.
    Material* own = r->material();
    ASSERT_NE(own, shared.get());
    EXPECT_EQ(r->material(), own);  // made once
    EXPECT_EQ(r->sharedMaterial(), own);
    own->SetColor(Color(0, 1, 0, 1));
    RunFrames(1);
    EXPECT_COLOR(target->ReadPixel(9, 16), Color(0, 1, 0, 1));
    EXPECT_COLOR(target->ReadPixel(22, 16), Color(1, 0, 0, 1));
    EXPECT_EQ(b->GetComponent<MeshRenderer>()->sharedMaterial(), shared.get());
}

TEST_F(CameraTest, SettableMatricesReplaceTheDerivedOnes)
{
    auto* cam = MakeCamera("Cam", target.get(), Color::black());
    auto* right = MeshObject("Right", {2, 0, 0}, {2, 2, 1}, SolidMaterial(Color(1, 0, 0, 1), UnlitShader()));
    right->GetComponent<MeshFilter>()->sharedMesh = Mesh::Named("Cube");  // seen from both sides
    Matrix4x4 derived = cam->worldToCameraMatrix();
    // Looking from the far side flips left and right.
    auto* other = GameObject::Create("Other");
    other->transform()->SetPosition({0, 0, 10});
    other->transform()->SetEulerAngles({0, 180, 0});
    // Serves only to derive a view matrix from (0, 0, 10) looking back; it is disabled before the
    // frame so that it draws nothing itself.
    auto* probe = other->AddComponent<Camera>();
    cam->SetWorldToCameraMatrix(probe->worldToCameraMatrix());
    probe->SetEnabled(false);
    RunFrames(1);
    EXPECT_COLOR(target->ReadPixel(9, 16), Color(1, 0, 0, 1));
    cam->ResetWorldToCameraMatrix();
    EXPECT_EQ(cam->worldToCameraMatrix(), derived);
    cam->SetProjectionMatrix(Matrix4x4::Ortho(-1, 1, -1, 1, 0.1f, 100));
    RunFrames(1);
    EXPECT_COLOR(target->ReadPixel(2, 16), Color::black());  // x = 2 is off the -1..1 view
}

TEST_F(CameraTest, SceneFilesNameTheRenderComponentsWithTheirFields)
{
    auto dir = TempDir();
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before the scene that names them loads.
    std::ofstream(dir / "Unlit.shader") << korel::test::ColorShaderSource("Scene/Unlit");
    std::ofstream(dir / "Red.mat") << R"({"shader": "Scene/Unlit", "colors": {"_Color": [1, 0, 0, 1]}})";
    Resources::SetFolder(dir.string());
    ASSERT_TRUE(SceneManager::LoadSceneFromText("S", R"({"objects": [
      {"id": 1, "name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
       "components": [{"type": "Camera", "fields": {"depth": 2, "clearFlags": "SolidColor",
         "backgroundColor": [0, 0, 1, 1], "cullingMask": ["Default"], "orthographic": true,
         "orthographicSize": 4, "nearClipPlane": 1, "farClipPlane": 50, "fieldOfView": 40}}]},
      {"id": 2, "name": "Quad", "transform": {"scale": [2, 2, 1]},
       "components": [{"type": "MeshFilter", "fields": {"mesh": "Quad"}},
                      {"type": "MeshRenderer", "fields": {"materials": ["Red"]}}]},
      {"id": 3, "name": "Inline", "transform": {"position": [3, 0, 0]},
       "components": [{"type": "MeshFilter", "fields": {"mesh": "Cube"}},
                      {"type": "MeshRenderer", "fields": {"material": {"shader": "Scene/Unlit",
                        "colors": {"_Color": [0, 1, 0, 1]}}}}]}]})",
                                                LoadSceneMode::Single));
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->depth, 2);
    // The layer named Default is layer 0, hence bit 0.
    EXPECT_EQ(cam->cullingMask, 1);
    EXPECT_TRUE(cam->orthographic);
    EXPECT_EQ(cam->fieldOfView, 40);
    cam->SetTargetTexture(target.get());
    RunFrames(1);
    EXPECT_COLOR(Centre(), Color(1, 0, 0, 1));
    // An orthographic size of 4 shows 8 units over 32 pixels, 4 pixels a unit: x = 3 lands at 16 +
    // 12 = 28. Row 30 is about 3.6 units up, above both objects, and shows the background.
    EXPECT_COLOR(target->ReadPixel(28, 16), Color(0, 1, 0, 1));
    EXPECT_COLOR(target->ReadPixel(16, 30), Color(0, 0, 1, 1));
    // Nothing may be logged; on failure the first message is printed.
    EXPECT_EQ(log->entries().size(), 0u) << (log->entries().empty() ? "" : log->entries()[0].text);
}

}  // namespace
}  // namespace render_test
