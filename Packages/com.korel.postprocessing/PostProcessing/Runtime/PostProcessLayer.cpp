/*
 * Records a camera's post-processing into two command buffers before each cull. OnEnable builds
 * one bundle per declared effect, plus the sheets, target pool and context, and attaches the
 * buffers to the camera; OnDisable undoes all of it. Each frame the settings are blended first,
 * then the passes are recorded: effects before transparent objects in one buffer, and in the other
 * the effects before the stack, the uber pass with the built-in effects, and the effects after it.
 * Passes are chained through temporary targets, each released once its last reader is recorded.
 */
#include "PostProcessLayer.h"

#include "PostProcessManager.h"
#include "RuntimeUtilities.h"

#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/render/Camera.h>
#include <korel/render/Graphics.h>
#include <korel/render/Quality.h>

namespace PostProcessing {

using namespace korel;

namespace {
const char* const kResourcesName = "SceneProfile/PostProcessResources";

bool SameTarget(const RenderTargetIdentifier& a, const RenderTargetIdentifier& b)
{
    // Targets of different kinds count as different, even if they might lead to the same surface.
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case RenderTargetIdentifier::Kind::Builtin: return a.builtin == b.builtin;
    case RenderTargetIdentifier::Kind::Texture: return a.texture == b.texture;
    case RenderTargetIdentifier::Kind::NameID: return a.nameID == b.nameID;
    }
    return false;
}
}  // namespace

PostProcessLayer::PostProcessLayer() = default;
PostProcessLayer::~PostProcessLayer() = default;

Camera* PostProcessLayer::camera() const { return m_Camera.get(); }

// Takes the reference as it is, even an empty one, whereas Init ignores an empty one.
void PostProcessLayer::SetPostProcessResources(Ref<PostProcessResources> resources) { m_Resources = std::move(resources); }

void PostProcessLayer::Init(Ref<PostProcessResources> resources)
{
    if (resources.alive()) m_Resources = std::move(resources);
}

void PostProcessLayer::OnEnable()
{
    PostProcessManager& manager = PostProcessManager::instance();
    // Without global support the layer is put on the manager's other list and switched off before
    // anything is created.
    if (!manager.SupportGlobalPostProcess()) {
        manager.AddDeactivePostProcessLayer(this);
        SetEnabled(false);
        return;
    }
    manager.AddActivePostProcessLayer(this);
    // Not an error when the game has none: the layer keeps the resources it was given.
    Init(Resources::Load<PostProcessResources>(kResourcesName));

    // OnDisable clears the flag together with the bundles, so the next enable picks up the effects
    // declared by then.
    if (!m_HaveBundlesBeenInited) InitBundles();
    m_PropertySheetFactory = std::make_unique<PropertySheetFactory>();
    m_TargetPool = std::make_unique<TargetPool>(gameObject() ? gameObject()->name() : std::string());
    m_CurrentContext = std::make_unique<PostProcessRenderContext>();
    debugLayer.OnEnable();
    InitLegacy();
}

void PostProcessLayer::InitBundles()
{
    m_Bundles.clear();
    for (const PostProcessEffectInfo& info : PostProcessEffectRegistry::effects()) {
        Bundle b;
        b.info = info;
        // Two instances: the defaults stay untouched, while the settings receive each frame's
        // blend.
        b.defaults = info.createSettings();
        b.settings = info.createSettings();
        b.renderer = info.createRenderer();
        // The renderer keeps a plain pointer. The settings object is on the heap, so moving the
        // bundle into the vector does not change its address.
        b.renderer->SetSettings(b.settings.get());
        m_Bundles.push_back(std::move(b));
    }
    m_HaveBundlesBeenInited = true;
}

void PostProcessLayer::InitLegacy()
{
    m_Camera = RefTo(GetComponent<Camera>());
    // With no camera the buffers are not created, and OnPreCull returns early.
    if (!m_Camera) {
        Log::Error("PostProcessLayer on '" + (gameObject() ? gameObject()->name() : name()) +
                   "': the object has no camera; nothing is drawn");
        return;
    }
    m_LegacyCmdBufferOpaque = std::make_shared<CommandBuffer>("Post-processing (opaque only)");
    m_LegacyCmdBuffer = std::make_shared<CommandBuffer>("Post-processing");
    m_Camera->AddCommandBuffer(CameraEvent::BeforeForwardAlpha, m_LegacyCmdBufferOpaque);
    m_Camera->AddCommandBuffer(CameraEvent::BeforeImageEffects, m_LegacyCmdBuffer);
}

// Also copes with an OnEnable that stopped early: the camera and buffers are tested first, and the
// remaining members may be empty.
void PostProcessLayer::OnDisable()
{
    PostProcessManager::instance().RemoveActivePostProcessLayer(this);
    if (m_Camera.alive()) {
        if (m_LegacyCmdBufferOpaque) m_Camera->RemoveCommandBuffer(CameraEvent::BeforeForwardAlpha, m_LegacyCmdBufferOpaque);
        if (m_LegacyCmdBuffer) m_Camera->RemoveCommandBuffer(CameraEvent::BeforeImageEffects, m_LegacyCmdBuffer);
        // Undone only if this layer set it; a camera that was already forced keeps its setting.
        if (m_ForcedIntoRenderTexture) m_Camera->forceIntoRenderTexture = false;
    }
    m_ForcedIntoRenderTexture = false;
    m_LegacyCmdBufferOpaque.reset();
    m_LegacyCmdBuffer.reset();
    // Renderers that never drew were not initialised and are not released.
    for (auto& b : m_Bundles)
        if (b.rendererInited) b.renderer->Release();
    m_Bundles.clear();
    m_HaveBundlesBeenInited = false;
    debugLayer.OnDisable();
    m_PropertySheetFactory.reset();
    m_TargetPool.reset();
    m_CurrentContext.reset();
    m_HasRendered = false;
}

void PostProcessLayer::OnPreCull()
{
    if (!m_Camera.alive() || !m_LegacyCmdBuffer || !m_CurrentContext) return;
    // A camera drawing to the screen renders into a texture the passes can read.
    if (!HasRenderImageHook() && !m_Camera->targetTexture() && !m_Camera->forceIntoRenderTexture) {
        // Must come before BuildCommandBuffers, because SourceFormat reads this flag to choose the
        // format.
        m_Camera->forceIntoRenderTexture = true;
        m_ForcedIntoRenderTexture = true;
    }
    BuildCommandBuffers();
}

// The format of the temporary targets. A screen camera forced into a texture gets the HDR format
// if it allows HDR, otherwise ARGB32; a camera with a target texture and no image hook gets that
// texture's format.
RenderTextureFormat PostProcessLayer::SourceFormat() const
{
    RenderTexture* target = m_Camera->targetTexture();
    bool intermediate = HasRenderImageHook() || (!target && m_Camera->forceIntoRenderTexture);
    if (intermediate && m_Camera->allowHDR) return SystemInfo::defaultHDRFormat();
    return target ? target->format() : RenderTextureFormat::ARGB32;
}

bool PostProcessLayer::RequiresInitialBlit(Camera* camera, PostProcessRenderContext& context)
{
    (void)camera;
    (void)context;
    // With true here the main chain starts from a copy of the camera target, so its first source
    // and its destination differ.
    return true;
}

// Cameras without dynamic resolution always pass. The others pass only at full size: a scale of
// 0.5 by 1 is refused.
bool PostProcessLayer::DynamicResolutionAllowsFinalBlitToCameraTarget() const
{
    if (!m_Camera.alive() || !RuntimeUtilities::IsDynamicResolutionEnabled(*m_Camera)) return true;
    return ScalableBufferManager::widthScaleFactor() == 1.0f && ScalableBufferManager::heightScaleFactor() == 1.0f;
}

// Gives blending a fixed starting point. OverrideSettings blends into what the settings hold, so
// without a reset an AddFloatParameter would grow with every blend.
void PostProcessLayer::ResetSettingsToDefaults()
{
    for (auto& b : m_Bundles) b.settings->CopyFrom(*b.defaults);
}

// Blends one volume's settings into this layer's, so the order of calls matters: a float at 0
// blended towards 10 by 0.25 becomes 2.5, and then towards 4 by 0.5 becomes 3.25.
void PostProcessLayer::OverrideSettings(const PostProcessEffectSettings& from, float t)
{
    for (auto& b : m_Bundles) {
        // The exact type must match; the pairing by position and the casts inside InterpFrom
        // depend on it.
        if (std::type_index(typeid(from)) != b.info.settingsType) continue;
        const auto& theirs = from.parameters();
        const auto& ours = b.settings->parameters();
        for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
            if (theirs[i].second->overrideState) ours[i].second->InterpFrom(*theirs[i].second, t);
        return;
    }
}

// Null when the resources or the copy shader are missing; callers hand the null on to the blit.
Material* PostProcessLayer::CopyMaterial()
{
    PostProcessResources* res = m_Resources.get();
    if (!res || !res->shaders.copyStd.alive()) return nullptr;
    PropertySheet* sheet = m_PropertySheetFactory->Get(res->shaders.copyStd.get());
    return sheet ? sheet->material() : nullptr;
}

// Lists the effects with passes of their own at one point of the frame, in registry order;
// built-in ones are left to RenderBuiltins. The pointers lead into m_Bundles and must not outlive
// a change to it.
std::vector<PostProcessLayer::Bundle*> PostProcessLayer::ActiveEffects(PostProcessEvent evt, PostProcessRenderContext& context)
{
    std::vector<Bundle*> out;
    for (auto& b : m_Bundles) {
        if (b.info.builtin || b.info.eventType != evt) continue;
        if (context.isSceneView && !b.info.allowInSceneView) continue;
        if (b.settings->IsEnabledAndSupported(context)) out.push_back(&b);
    }
    return out;
}

void PostProcessLayer::BuildCommandBuffers()
{
    PostProcessRenderContext& context = *m_CurrentContext;
    Camera* cam = m_Camera.get();
    context.Reset();
    context.sourceFormat = SourceFormat();
    context.SetCamera(cam);
    context.resources = m_Resources.get();
    context.propertySheets = m_PropertySheetFactory.get();
    context.debugLayer = &debugLayer;
    m_TargetPool->Reset();
    // The buffers stay attached to the camera, so commands left in them would be played again with
    // this frame's.
    m_LegacyCmdBufferOpaque->Clear();
    m_LegacyCmdBuffer->Clear();
    debugLayer.BeginFrame();

    if (context.resources && context.resources->shaders.uber.alive()) {
        context.uberSheet = m_PropertySheetFactory->Get(context.resources->shaders.uber.get());
        // Built-in renderers only switch keywords on. Without this, an effect disabled since the
        // last frame would still be applied by the uber pass.
        if (context.uberSheet) context.uberSheet->ClearKeywords();
    }
    // Must precede every ActiveEffects call, which decides from the blended settings.
    PostProcessManager::instance().UpdateSettings(*this, cam);

    // Effects on the opaque image, before transparent objects draw over it.
    auto opaqueOnly = ActiveEffects(PostProcessEvent::BeforeTransparent, context);
    if (!opaqueOnly.empty()) {
        CommandBuffer& cmd = *m_LegacyCmdBufferOpaque;
        context.command = &cmd;
        // These effects end in the camera target, so they read from a copy of it.
        int copy = m_TargetPool->Get();
        context.GetScreenSpaceTemporaryRT(cmd, copy, 0, context.sourceFormat);
        RuntimeUtilities::BlitFullscreenTriangle(cmd, BuiltinRenderTextureType::CameraTarget, copy, CopyMaterial(), 0);
        RenderEffects(opaqueOnly, context, copy, BuiltinRenderTextureType::CameraTarget);
        cmd.ReleaseTemporaryRT(copy);
    }

    CommandBuffer& cmd = *m_LegacyCmdBuffer;
    context.command = &cmd;
    // Only floating-point formats can hold NaN or infinity, so other formats skip the extra work.
    const bool forceNanKillPass = stopNaNPropagation && RuntimeUtilities::isFloatingPointFormat(context.sourceFormat);
    int tempRt = -1;
    if (RequiresInitialBlit(cam, context) || forceNanKillPass) {
        tempRt = m_TargetPool->Get();
        context.GetScreenSpaceTemporaryRT(cmd, tempRt, 0, context.sourceFormat, RenderTextureReadWrite::Default,
                                          FilterMode::Bilinear);
        Material* copy = CopyMaterial();
        if (forceNanKillPass && !copy)
            Log::Warning("PostProcessLayer: no copy shader among the resources; NaN and infinity are not removed");
        // Does two jobs in one blit: makes the copy to read from and, with pass 1, removes invalid
        // values.
        RuntimeUtilities::BlitFullscreenTriangle(cmd, BuiltinRenderTextureType::CameraTarget, tempRt, copy,
                                                 forceNanKillPass ? 1 : 0);
        context.source = tempRt;
    } else {
        context.source = BuiltinRenderTextureType::CameraTarget;
    }
    context.destination = BuiltinRenderTextureType::CameraTarget;
    // Only a camera whose image reaches its target through an image hook can skip that hook's copy.
    if (finalBlitToCameraTarget && HasRenderImageHook() && !context.stereoActive &&
        DynamicResolutionAllowsFinalBlitToCameraTarget()) {
        // The chain then writes straight to the camera's texture, or to the display if it has
        // none.
        if (RenderTexture* target = cam->targetTexture())
            context.destination = RenderTargetIdentifier(static_cast<Texture*>(target));
        else
            context.destination = BuiltinRenderTextureType::Display;
    }
    Render(context);
    if (tempRt > -1) cmd.ReleaseTemporaryRT(tempRt);
    // From now on the uber sheet holds a complete frame's values, which BlitLastState needs.
    m_HasRendered = true;
}

// Expects the command buffer, source and destination to be set in the context. Records the effects
// before the stack, then the uber pass, then the effects after it, each stage reading the previous
// one's output.
void PostProcessLayer::Render(PostProcessRenderContext& context)
{
    CommandBuffer& cmd = *context.command;
    const RenderTargetIdentifier finalDestination = context.destination;
    RenderTargetIdentifier output = finalDestination;
    // Reading and writing one texture in a pass is undefined: work into a copy and bring it back.
    int inPlace = -1;
    if (SameTarget(context.source, finalDestination)) {
        inPlace = m_TargetPool->Get();
        context.GetScreenSpaceTemporaryRT(cmd, inPlace, 0, context.sourceFormat);
        output = inPlace;
    }

    RenderTargetIdentifier last = context.source;
    auto beforeStack = ActiveEffects(PostProcessEvent::BeforeStack, context);
    int beforeStackOut = -1;
    if (!beforeStack.empty()) {
        beforeStackOut = m_TargetPool->Get();
        context.GetScreenSpaceTemporaryRT(cmd, beforeStackOut, 0, context.sourceFormat);
        RenderEffects(beforeStack, context, last, beforeStackOut);
        last = beforeStackOut;
    }

    auto afterStack = ActiveEffects(PostProcessEvent::AfterStack, context);
    // With nothing to follow, the uber pass writes directly to the output and saves a target.
    if (afterStack.empty()) {
        RenderBuiltins(context, last, output);
    } else {
        int uberOut = m_TargetPool->Get();
        context.GetScreenSpaceTemporaryRT(cmd, uberOut, 0, context.sourceFormat);
        RenderBuiltins(context, last, uberOut);
        // The uber pass was its last reader, so it is freed before the later effects ask for
        // targets; -1 prevents a second release below.
        if (beforeStackOut > -1) cmd.ReleaseTemporaryRT(beforeStackOut), beforeStackOut = -1;
        RenderEffects(afterStack, context, uberOut, output);
        cmd.ReleaseTemporaryRT(uberOut);
    }
    if (beforeStackOut > -1) cmd.ReleaseTemporaryRT(beforeStackOut);
    if (inPlace > -1) {
        RuntimeUtilities::BlitFullscreenTriangle(cmd, inPlace, finalDestination);
        cmd.ReleaseTemporaryRT(inPlace);
    }
    // RenderEffects changed the destination for its own passes; the caller gets its value back.
    context.destination = finalDestination;
}

// Chains the effects through temporary targets. With three effects the first goes from the source
// to one target, the second from there to another, and the third from that one to the destination.
// The list must not be empty, or the destination is never written.
void PostProcessLayer::RenderEffects(const std::vector<Bundle*>& effects, PostProcessRenderContext& context,
                                     RenderTargetIdentifier source, RenderTargetIdentifier destination)
{
    CommandBuffer& cmd = *context.command;
    RenderTargetIdentifier current = source;
    int previousTemp = -1;
    for (size_t i = 0; i < effects.size(); ++i) {
        const bool lastEffect = i + 1 == effects.size();
        int temp = -1;
        RenderTargetIdentifier out = destination;
        if (!lastEffect) {
            temp = m_TargetPool->Get();
            context.GetScreenSpaceTemporaryRT(cmd, temp, 0, context.sourceFormat);
            out = temp;
        }
        context.source = current;
        context.destination = out;
        // The destination starts as the image so far: an effect that only draws over it keeps the picture.
        RuntimeUtilities::BlitFullscreenTriangle(cmd, current, out);
        RenderEffect(*effects[i], context);
        // Released only now, because the effect just recorded still read from it. The last effect
        // takes no target, so none is left after the loop.
        if (previousTemp > -1) cmd.ReleaseTemporaryRT(previousTemp);
        previousTemp = temp;
        current = out;
    }
}

void PostProcessLayer::RenderEffect(Bundle& bundle, PostProcessRenderContext& context)
{
    // Initialised on first use, so effects that never run cost no set-up; OnDisable relies on the
    // flag.
    if (!bundle.rendererInited) {
        bundle.renderer->Init();
        bundle.rendererInited = true;
    }
    debugLayer.RecordEffect(bundle.info.typeName);
    bundle.renderer->Render(context);
}

void PostProcessLayer::RenderBuiltins(PostProcessRenderContext& context, RenderTargetIdentifier source,
                                      RenderTargetIdentifier destination)
{
    CommandBuffer& cmd = *context.command;
    if (!context.uberSheet) {
        // Without the uber shader the built-in effects are skipped, but the image must still reach
        // the destination for later passes.
        RuntimeUtilities::BlitFullscreenTriangle(cmd, source, destination);
        return;
    }
    // These renderers only set keywords and values on the shared sheet, so all must run before the
    // one blit that draws them. With none enabled the blit still carries the image on.
    for (auto& b : m_Bundles) {
        if (!b.info.builtin) continue;
        if (context.isSceneView && !b.info.allowInSceneView) continue;
        if (b.settings->IsEnabledAndSupported(context)) RenderEffect(b, context);
    }
    debugLayer.RecordEffect("Uber");
    RuntimeUtilities::BlitFullscreenTriangle(cmd, source, destination, context.uberSheet->material(), 0);
}

// Draws an image with the uber material as the last frame left it. Only the built-in effects are
// repeated, not those with passes of their own. It runs at once in a buffer of its own, apart from
// the camera's.
void PostProcessLayer::BlitLastState(RenderTexture* src, RenderTexture* dst)
{
    if (!m_HasRendered || !m_CurrentContext || !m_CurrentContext->uberSheet) {
        Log::Error("PostProcessLayer::BlitLastState on '" + (gameObject() ? gameObject()->name() : name()) +
                   "': the layer has not rendered a frame with the uber shader yet; nothing is drawn");
        return;
    }
    CommandBuffer cmd("BlitLastState");
    RuntimeUtilities::BlitFullscreenTriangle(cmd, static_cast<Texture*>(src), static_cast<Texture*>(dst),
                                             m_CurrentContext->uberSheet->material(), 0);
    Graphics::ExecuteCommandBuffer(cmd);
    cmd.Release();
}

}  // namespace PostProcessing

#include "PostProcessLayerFields.h"

namespace PostProcessing {

KOREL_REGISTER_COMPONENT(PostProcessLayer, "PostProcessLayer", [](auto& f) { DescribeLayerFields(f); });

}  // namespace PostProcessing
