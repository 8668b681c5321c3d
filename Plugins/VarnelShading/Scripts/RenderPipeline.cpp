/*
 * Runs the mirror, bloom and final merge passes around a main camera. Awake loads the shaders and
 * builds the materials, then _Refresh turns the fields and the screen size into cameras, render
 * targets, keywords and global textures. In a frame, OnPreCull renders the planar camera, the main
 * camera draws into sceneRT, OnPostRender runs the bloom chain, and the display camera draws the
 * merge. _Refresh publishes the targets under global texture names for the shaders to read. A
 * changed field takes full effect only after another _Refresh.
 */
#include "RenderPipeline.h"

#include "Display.h"

#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/core/Transform.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/render/Graphics.h>
#include <korel/scene/ComponentRegistry.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace VarnelShading {

using namespace korel;

Ref<RenderPipeline> RenderPipeline::singleton;

namespace {

// The enum value is already a mask, 1 << 30, and not a layer index, so it goes into cullingMask
// without a shift.
constexpr int32_t kRefPlaneMask = int32_t(RenderPipeline::SpecialLayer::LAYER_REF_PLANE);
const Color kOpaqueBlack{0, 0, 0, 1};

}  // namespace

void RenderPipeline::Awake()
{
    // The pipeline needs a camera on its own object.
    if (!GetComponent<Camera>()) gameObject()->AddComponent<Camera>();

    bloom = Resources::Load<Shader>("Bloom");
    finalMerge = Resources::Load<Shader>("FinalMerge");
    planarPlaneShader = Resources::Load<Shader>("Planar_plane");
    planarAgentShader = Resources::Load<Shader>("Planar_mirror");
    planarBlurShader = Resources::Load<Shader>("Planar_blur");
    // One missing shader ends the creation before any material or target is made. "Planar_plane"
    // and "Planar_mirror" count too, although no material is built from them here.
    for (const Ref<Shader>* s : {&bloom, &finalMerge, &planarPlaneShader, &planarAgentShader, &planarBlurShader}) {
        if (!s->alive()) {
            Log::Error("[RenderPipline] is not completed");
            korel::Destroy(static_cast<Object*>(this));
            return;
        }
    }
    bloomMat = New<Material>(bloom);
    finalMergeMat = New<Material>(finalMerge);
    planarBlurMat = New<Material>(planarBlurShader);
    completed = true;
    // The materials have to exist by now, because SetUpPostFX hands finalMergeMat to the display
    // camera.
    _Refresh();
    // Set last, so that RenderAgent, which reaches the pipeline through singleton, finds
    // mirrorShadowAgents already created by the refresh.
    singleton = Ref<RenderPipeline>(this);
}

// A pipeline whose creation failed does nothing more until it is gone: no cameras, no targets, no passes.
void RenderPipeline::OnValidate()
{
    if (completed) _Refresh();
}

void RenderPipeline::Update()
{
    // Watches the screen size only; a field changed from code needs its own call to _Refresh.
    if (completed && (currentWidth != Screen::width() || currentHeight != Screen::height())) _Refresh();
}

void RenderPipeline::OnDestroy()
{
    if (!completed) return;
    // Sends the refresh into TearDownPostFX, which releases the scene and bloom targets, and
    // switches the display camera off.
    postFX = false;
    _Refresh();
}

int32_t RenderPipeline::width() const { return sceneRT.alive() ? sceneRT->width() : Screen::width(); }
int32_t RenderPipeline::height() const { return sceneRT.alive() ? sceneRT->height() : Screen::height(); }

void RenderPipeline::SetFogParams(float height, float density, float heightFalloff, float MaxOpacity)
{
    (void)height;
    (void)density;
    (void)heightFalloff;
    (void)MaxOpacity;
}

// Also detaches the target texture, so this has to run before SetUpPostFX or SetUpPlanarFX assigns
// one.
Camera* RenderPipeline::_DefaultParams(Camera* cam)
{
    cam->renderingPath = RenderingPath::Forward;
    cam->SetTargetTexture(nullptr);
    cam->useOcclusionCulling = false;
    cam->allowHDR = false;
    cam->allowMSAA = false;
    return cam;
}

Camera* RenderPipeline::_CreatTemperalCamera(const std::string& name)
{
    GameObject* go = GameObject::Create(name);
    go->hideFlags = HideFlags::HideInHierarchy | HideFlags::NotEditable | HideFlags::DontSave;
    return _DefaultParams(go->AddComponent<Camera>());
}

// Copies the lens settings only. Culling mask, clear flags and depth stay as the caller set them
// on dest.
void RenderPipeline::_UpdateCameraModes(Camera* src, Camera* dest)
{
    dest->farClipPlane = src->farClipPlane;
    dest->nearClipPlane = src->nearClipPlane;
    dest->orthographic = src->orthographic;
    dest->fieldOfView = src->fieldOfView;
    dest->SetAspect(src->aspect());
    dest->orthographicSize = src->orthographicSize;
    dest->renderingPath = src->renderingPath;
}

// Makes rt match the wanted size, depth and format, keeping the same object when it already does.
// Callers publish rt.get() again afterwards, since the object may have been replaced.
void RenderPipeline::_UpdateRenderTexture(Ref<RenderTexture>& rt, int32_t w, int32_t h, int32_t d,
                                          RenderTextureFormat fmt, MSAA msaa)
{
    Ref<RenderTexture> previous;
    if (rt.alive()) {
        rt->Release();
        // Compared as the engine makes them (a size of 0 is made 1), so a tiny screen keeps its targets.
        RenderTextureDescriptor made = RenderTexture::MadeFrom(RenderTextureDescriptor(w, h, fmt, d));
        if (rt->width() == made.width && rt->height() == made.height && rt->depth() == made.depthBufferBits &&
            rt->format() == made.colorFormat) {
            // A change of sample count alone is applied to the existing target instead of fetching
            // another one.
            if (rt->antiAliasing() != int(msaa)) rt->SetAntiAliasing(int(msaa));
            return;
        }
        previous = rt;
    }
    // Fetched while the previous target is still handed out, so the pool cannot return that same
    // one.
    rt = RefTo(RenderTexture::GetTemporary(w, h, d, fmt));
    if (!rt.alive()) return;
    rt->SetFilterMode(FilterMode::Bilinear);
    rt->SetWrapMode(TextureWrapMode::Clamp);
    rt->SetAntiAliasing(int(msaa));
    // The replaced target goes back to the pool rather than staying handed out for good.
    if (previous.alive() && previous->isTemporary()) RenderTexture::ReleaseTemporary(previous.get());
}

void RenderPipeline::_ReleaseRenderTexture(Ref<RenderTexture>& rt)
{
    // An empty reference is fine here, so a teardown can run on every refresh with its effect
    // switched off.
    if (!rt.alive()) return;
    rt->Release();
    if (rt->isTemporary()) RenderTexture::ReleaseTemporary(rt.get());
    rt.reset();
}

Ref<Camera> RenderPipeline::FindCameraByName(const std::string& name)
{
    GameObject* go = GameObject::Find(name);
    if (!go || go->IsDestroyed()) return {};
    return RefTo(go->GetComponent<Camera>());
}

// Null takes the merge away: Display::OnPostRender draws nothing without a living material.
void RenderPipeline::SetDisplayMaterial(Material* mat)
{
    if (!displayCamera.alive()) return;
    GameObject* go = displayCamera->gameObject();
    Display* display = go->GetComponent<Display>();
    // A "Display Camera" of the scene without a Display still gets the merge.
    if (!display) display = go->AddComponent<Display>();
    display->blitMaterial = RefTo(mat);
}

// The width follows the screen's aspect and is truncated: 1366x768 at Low gives 1.7786 * 480 =
// 853.75, so 853x480. Neither side exceeds the screen: 1280x720 at High computes 1920x1080 and is
// cut back to 1280x720. A screen height of 0 skips the division and gives 0x0.
RenderPipeline::TargetSize RenderPipeline::SceneTargetSize() const
{
    int32_t t;
    switch (resolution) {
        case Quality::Low: t = 480; break;
        case Quality::Mid: t = 720; break;
        case Quality::High: t = 1080; break;
        default: t = currentHeight; break;  // VeryHigh, and stored values outside the table
    }
    int32_t scaledWidth = 0;
    if (currentHeight > 0) {
        float aspect = float(currentWidth) / float(currentHeight);
        scaledWidth = int32_t(aspect * float(t));
    }
    return {std::min(currentWidth, scaledWidth), std::min(t, currentHeight)};
}

// Set up only when (re)acquired.
void RenderPipeline::AcquireMainCamera()
{
    if (mainCamera.alive()) return;
    Camera* cam = GetComponent<Camera>();
    if (!cam) return;
    mainCamera = RefTo(_DefaultParams(cam));
    // The main camera leaves out the reflective planes' layer; the planar camera created below
    // draws that layer alone.
    mainCamera->cullingMask &= ~kRefPlaneMask;
}

void RenderPipeline::AcquireDisplayCamera()
{
    if (displayCamera.alive()) return;
    // Looked up by name first, so a camera of that name already in the scene is reused rather than
    // doubled.
    displayCamera = FindCameraByName("Display Camera");
    if (displayCamera.alive()) return;
    Camera* cam = _CreatTemperalCamera("Display Camera");
    cam->cullingMask = 0;
    cam->clearFlags = CameraClearFlags::SolidColor;
    // One above the main camera, so that it renders later, when sceneRT and the bloom levels are
    // filled.
    cam->depth = (mainCamera.alive() ? mainCamera->depth : 0.0f) + 1.0f;
    cam->gameObject()->AddComponent<Display>();
    displayCamera = RefTo(cam);
}

// One found by name keeps its own settings.
void RenderPipeline::AcquirePlanarCamera()
{
    if (mirrorShadowCamera.alive()) return;
    mirrorShadowCamera = FindCameraByName("Planar Camera");
    if (mirrorShadowCamera.alive()) return;
    Camera* cam = _CreatTemperalCamera("Planar Camera");
    // Kept disabled so that it renders only through the explicit Render call in PlanarPass.
    cam->SetEnabled(false);
    cam->cullingMask = kRefPlaneMask;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = kOpaqueBlack;
    if (mainCamera.alive()) _UpdateCameraModes(mainCamera.get(), cam);
    mirrorShadowCamera = RefTo(cam);
}

// Binds the scene target and the keywords that go with it. Both branches of each flag set their
// keyword, because keywords are global and would otherwise keep the value of the previous refresh.
void RenderPipeline::SetUpPostFX(TargetSize size)
{
    Shader::EnableKeyword("POSTFX_ON");
    RenderTextureFormat sceneFormat = RenderTextureFormat::ARGB32;
    RenderTextureFormat bloomFormat = RenderTextureFormat::ARGB32;
    if (enableHDR) {
        Shader::EnableKeyword("HDR_ON");
        sceneFormat = SystemInfo::defaultHDRFormat();
        // Bloom gets the HDR format only with both enableHDR and highQuality; otherwise it stays
        // ARGB32, even under an HDR scene target.
        if (highQuality) bloomFormat = sceneFormat;
    } else {
        Shader::DisableKeyword("HDR_ON");
    }
    _UpdateRenderTexture(sceneRT, size.width, size.height, 24, sceneFormat, msaa);
    Shader::SetGlobalTexture("sceneRT", sceneRT.get());
    // HDR implies bloom. BloomChain tests the same condition, and the two have to stay in step or
    // the chain would run without current targets.
    if (enableBloom || enableHDR)
        SetUpBloomTargets(size, bloomFormat);
    else
        Shader::DisableKeyword("BLOOM_ON");
    if (mainCamera.alive()) mainCamera->SetTargetTexture(sceneRT.get());
    SetDisplayMaterial(finalMergeMat.get());
}

void RenderPipeline::SetUpBloomTargets(TargetSize size, RenderTextureFormat format)
{
    Shader::EnableKeyword("BLOOM_ON");
    if (highQuality)
        Shader::EnableKeyword("HQ_BLOOM");
    else
        Shader::DisableKeyword("HQ_BLOOM");
    // A level `shift` halvings below the scene target.
    auto level = [&](Ref<RenderTexture>& rt, const char* name, int shift) {
        // Each shift halves and rounds down. A 1920x1080 scene gives 480x270 at shift 2, 240x135
        // at 3, 120x67 at 4 and 60x33 at 5.
        _UpdateRenderTexture(rt, size.width >> shift, size.height >> shift, 0, format, MSAA::MSAA_NONE);
        Shader::SetGlobalTexture(name, rt.get());
    };
    level(bloomSetup, "bloomSetup", 2);
    level(bloomDown0, "bloomDown0", 3);
    if (highQuality) {
        level(bloomDown1, "bloomDown1", 4);
        level(bloomDown2, "bloomDown2", 5);
        // The up levels repeat the sizes of the down levels: bloomUp0 matches bloomDown1, and
        // bloomUp1 matches bloomDown0.
        level(bloomUp0, "bloomUp0", 4);
        level(bloomUp1, "bloomUp1", 3);
    }
}

void RenderPipeline::TearDownPostFX()
{
    for (const char* k : {"POSTFX_ON", "HDR_ON", "BLOOM_ON", "HQ_BLOOM"}) Shader::DisableKeyword(k);
    std::pair<Ref<RenderTexture>*, const char*> targets[] = {
        {&sceneRT, "sceneRT"},       {&bloomSetup, "bloomSetup"}, {&bloomDown0, "bloomDown0"},
        {&bloomDown1, "bloomDown1"}, {&bloomDown2, "bloomDown2"}, {&bloomUp0, "bloomUp0"},
        {&bloomUp1, "bloomUp1"}};
    for (auto& [rt, name] : targets) {
        // Unbound before the release, so that no global name is left pointing at a target that
        // went back to the pool.
        Shader::SetGlobalTexture(name, nullptr);
        _ReleaseRenderTexture(*rt);
    }
    // Without a target texture the main camera draws straight to the screen again.
    if (mainCamera.alive()) mainCamera->SetTargetTexture(nullptr);
    SetDisplayMaterial(nullptr);
}

// The mirror targets have a quarter of the scene target's width and height: 1920x1080 gives
// 480x270. The blurred copy needs no depth or multisampling because it is filled by a full-screen
// draw only.
void RenderPipeline::SetUpPlanarFX(TargetSize size)
{
    Shader::EnableKeyword("PLANAR_ON");
    const int32_t w = size.width >> 2;
    const int32_t h = size.height >> 2;
    _UpdateRenderTexture(mirrorShadowRT, w, h, 24, RenderTextureFormat::ARGB32, msaaPlanarRT);
    if (mirrorShadowCamera.alive()) mirrorShadowCamera->SetTargetTexture(mirrorShadowRT.get());
    if (blurPlanarFX) {
        _UpdateRenderTexture(mirrorShadowBlurRT, w, h, 0, RenderTextureFormat::ARGB32, MSAA::MSAA_NONE);
        // "mirrorShadowRT" names the result to show, blurred or not, while "mirrorShadowRES" below
        // is the unblurred image in both cases.
        Shader::SetGlobalTexture("mirrorShadowRT", mirrorShadowBlurRT.get());
    } else {
        Shader::SetGlobalTexture("mirrorShadowRT", mirrorShadowRT.get());
    }
    Shader::SetGlobalTexture("mirrorShadowRES", mirrorShadowRT.get());
    if (mirrorShadowCamera.alive()) {
        // Refreshes repeat. Without the removal the same buffer would be attached once more each
        // time and the agents drawn several times. This also drops buffers that others attached to
        // the camera.
        mirrorShadowCamera->RemoveAllCommandBuffers();
        mirrorShadowCamera->AddCommandBuffer(CameraEvent::AfterEverything, mirrorShadowAgents);
    }
}

void RenderPipeline::TearDownPlanarFX()
{
    Shader::DisableKeyword("PLANAR_ON");
    if (mirrorShadowCamera.alive()) mirrorShadowCamera->SetTargetTexture(nullptr);
    Shader::SetGlobalTexture("mirrorShadowRT", nullptr);
    Shader::SetGlobalTexture("mirrorShadowRES", nullptr);
    _ReleaseRenderTexture(mirrorShadowBlurRT);
    _ReleaseRenderTexture(mirrorShadowRT);
}

// The cameras and the command buffer come first, because the set-up steps attach targets and the
// buffer to them. Running it again is fine: living cameras are kept and matching targets reused.
void RenderPipeline::_Refresh()
{
    // Stored so that Update sees no difference until the screen size changes again.
    currentWidth = Screen::width();
    currentHeight = Screen::height();
    const TargetSize size = SceneTargetSize();
    AcquireMainCamera();
    AcquireDisplayCamera();
    AcquirePlanarCamera();
    if (!mirrorShadowAgents) {
        mirrorShadowAgents = std::make_shared<CommandBuffer>();
        mirrorShadowAgents->name = "Mirror Agents";
    }
    if (postFX)
        SetUpPostFX(size);
    else
        TearDownPostFX();
    // With postFX off the main camera already draws to the screen, and a display camera created
    // here would clear over it with its solid colour.
    if (displayCamera.alive()) displayCamera->SetEnabled(postFX);
    if (enablePlanarFX)
        SetUpPlanarFX(size);
    else
        TearDownPlanarFX();
}

void RenderPipeline::RenderAgent(Mesh* mesh, const Matrix4x4& trans, Material* mat, int32_t submeshIndex)
{
    if (!singleton.alive()) return;
    singleton->mirrorShadowAgents->DrawMesh(mesh, trans, mat, submeshIndex, -1);
}

// Runs before the main camera culls, so the mirror image is finished by the time the scene is
// drawn.
void RenderPipeline::OnPreCull()
{
    if (completed) PlanarPass();
}

// The main camera has just filled sceneRT, and the display camera, which comes later, still needs
// the bloom result.
void RenderPipeline::OnPostRender()
{
    if (completed) BloomChain();
}

void RenderPipeline::PlanarPass()
{
    if (!enablePlanarFX || !mirrorShadowCamera.alive() || !mainCamera.alive()) return;
    // Clear has to come before Render. While the planar camera renders, visible planes queue their
    // agents through RenderAgent, and the buffer plays at AfterEverything. Without the clear, the
    // draws of earlier frames would pile up.
    mirrorShadowAgents->Clear();
    Camera* planar = mirrorShadowCamera.get();
    // View and projection are taken over on each pass, so a changed field of view needs no
    // refresh.
    planar->SetWorldToCameraMatrix(mainCamera->worldToCameraMatrix());
    planar->SetProjectionMatrix(mainCamera->projectionMatrix());
    planar->transform()->SetPosition(mainCamera->transform()->position());
    planar->transform()->SetEulerAngles(mainCamera->transform()->eulerAngles());
    planar->Render();
    // A flag turned on without a refresh has no target yet: skip rather than draw over the screen.
    if (blurPlanarFX && mirrorShadowBlurRT.alive()) {
        Graphics::SetRenderTarget(mirrorShadowBlurRT.get());
        GL::Clear(false, true, kOpaqueBlack);
        Graphics::DrawFullScreen(planarBlurMat.get(), -1);
    }
}

void RenderPipeline::BloomStep(const Ref<RenderTexture>& target, BloomPass pass)
{
    // Levels that no refresh has made yet (high quality turned on without one) are skipped: a missing target
    // would otherwise mean the screen.
    if (!target.alive()) return;
    Graphics::SetRenderTarget(target.get());
    GL::Clear(false, true, kOpaqueBlack);
    // The enum value is used as the pass index, so BloomPass has to keep the order of the passes
    // in the "Bloom" shader.
    Graphics::DrawFullScreen(bloomMat.get(), int(pass));
}

// The order matters, as later levels build on earlier ones. Low quality takes three draws (setup,
// down 0, merge) and high quality seven.
void RenderPipeline::BloomChain()
{
    if (!postFX || !(enableHDR || enableBloom)) return;
    BloomStep(bloomSetup, BloomPass::BLOOM_SETUP);
    BloomStep(bloomDown0, BloomPass::BLOOM_DOWN_0);
    if (highQuality) {
        BloomStep(bloomDown1, BloomPass::BLOOM_DOWN_1);
        BloomStep(bloomDown2, BloomPass::BLOOM_DOWN_2);
        BloomStep(bloomUp0, BloomPass::BLOOM_UP_0);
        BloomStep(bloomUp1, BloomPass::BLOOM_UP_1);
    }
    // The merge goes back into bloomSetup. BloomStep clears the target first, so the merge cannot
    // use what the setup pass left there.
    BloomStep(bloomSetup, BloomPass::BLOOM_MERGE);
}

namespace {

using Q = RenderPipeline::Quality;
using M = RenderPipeline::MSAA;
const std::vector<std::pair<std::string, Q>> kQualityNames = {
    {"Low", Q::Low}, {"Mid", Q::Mid}, {"High", Q::High}, {"VeryHigh", Q::VeryHigh}};
// Shared by msaa and msaaPlanarRT. The enum values are sample counts, passed unchanged to
// SetAntiAliasing: MSAA_4X gives 4.
const std::vector<std::pair<std::string, M>> kMsaaNames = {
    {"MSAA_NONE", M::MSAA_NONE}, {"MSAA_2X", M::MSAA_2X}, {"MSAA_4X", M::MSAA_4X}, {"MSAA_8X", M::MSAA_8X}};

}  // namespace

// Stored numbers outside the tables are kept: an unknown quality behaves as VeryHigh.
KOREL_REGISTER_COMPONENT(RenderPipeline, "RenderPipeline", [](auto& f) {
    f.Field("postFX", &RenderPipeline::postFX);
    f.Enum("resolution", &RenderPipeline::resolution, kQualityNames);
    f.Enum("msaa", &RenderPipeline::msaa, kMsaaNames);
    f.Field("fxaa", &RenderPipeline::fxaa);
    f.Field("enableHDR", &RenderPipeline::enableHDR);
    f.Field("enableBloom", &RenderPipeline::enableBloom);
    f.Field("highQuality", &RenderPipeline::highQuality);
    f.Field("enablePlanarFX", &RenderPipeline::enablePlanarFX);
    f.Enum("msaaPlanarRT", &RenderPipeline::msaaPlanarRT, kMsaaNames);
    f.Field("blurPlanarFX", &RenderPipeline::blurPlanarFX);
});

}  // namespace VarnelShading
