/*
 * Hands out render textures tagged with a use, and keeps persistent ones per camera and key. The
 * GetTemporary overloads and GetNew create the texture and pass it through SetName, while GetPPSRT
 * looks in the shared PPSRTs map first and creates only on a miss. Creating one for a camera with
 * a main-camera tag also updates the shared main target, which SetPPSRT can replace. The static
 * state has no locking, so calls must not overlap between threads.
 */
#include "RenderTextureProxy.h"

#include "RuntimeUtilities.h"

#include <korel/core/GameObject.h>
#include <korel/platform/Application.h>
#include <korel/render/Camera.h>

#include <utility>

using namespace korel;

// Written by GetPPSRT when it makes a main camera's texture, and by SetPPSRT; cleared by
// ResetStatics.
Ref<RenderTexture> RenderTextureProxy::mMainPPSTargetRT;
std::map<int, std::map<int32_t, Ref<RenderTexture>>> RenderTextureProxy::PPSRTs;
std::unique_ptr<std::unordered_map<RTType, std::string, RenderTextureProxy::EnumComparer, RenderTextureProxy::EnumComparer>>
    RenderTextureProxy::typeNames;

namespace {
// Source of the debug names; a use missing from this table leaves its texture's name unchanged.
constexpr std::pair<RTType, const char*> kTypeNames[] = {
    {RTType::UI_RT, "UI_RT"},
    {RTType::PPSTargetPool, "PPSTargetPool"},
    {RTType::PPS, "PPS"},
    {RTType::OnRenderImage, "OnRenderImage"},
    {RTType::ColorGrading, "ColorGrading"},
};
}  // namespace

// Outside development builds this returns at once, so the name map is never built there. Otherwise
// the first call fills it from kTypeNames, even when rt is null.
void RenderTextureProxy::SetName(RenderTexture* rt, RTType rtType)
{
    if (!Application::isDevelopmentBuild()) return;
    if (!typeNames) {
        typeNames = std::make_unique<std::unordered_map<RTType, std::string, EnumComparer, EnumComparer>>(
            8, EnumComparer{}, EnumComparer{});
        for (auto& [type, name] : kTypeNames) (*typeNames)[type] = name;
    }
    if (!rt || rt->IsDestroyed()) return;
    if (auto it = typeNames->find(rtType); it != typeNames->end()) rt->SetName(it->second);
}

RenderTexture* RenderTextureProxy::GetTemporary(RTType useType, int width, int height, int depthBuffer,
                                                GraphicsFormat format, int antiAliasing,
                                                RenderTextureMemoryless memorylessMode, VRTextureUsage vrUsage,
                                                bool useDynamicScale)
{
    RenderTexture* rt = RenderTexture::GetTemporary(width, height, depthBuffer, format, antiAliasing, memorylessMode,
                                                    vrUsage, useDynamicScale);
    SetName(rt, useType);
    return rt;
}

RenderTexture* RenderTextureProxy::GetTemporary(RTType useType, int width, int height, int depthBuffer,
                                                RenderTextureFormat format, RenderTextureReadWrite readWrite,
                                                int antiAliasing, RenderTextureMemoryless memorylessMode,
                                                VRTextureUsage vrUsage, bool useDynamicScale, bool isIphoneMemoryless)
{
    (void)isIphoneMemoryless;
    RenderTexture* rt = RenderTexture::GetTemporary(width, height, depthBuffer, format, readWrite, antiAliasing,
                                                    memorylessMode, vrUsage, useDynamicScale);
    SetName(rt, useType);
    return rt;
}

RenderTexture* RenderTextureProxy::GetTemporary(RTType useType, const RenderTextureDescriptor& desc)
{
    RenderTexture* rt = RenderTexture::GetTemporary(desc);
    SetName(rt, useType);
    return rt;
}

RenderTexture* RenderTextureProxy::GetNew(RTType useType, int width, int height, int depthBuffer,
                                          RenderTextureFormat format, RenderTextureReadWrite readWrite, int antiAliasing,
                                          RenderTextureMemoryless memorylessMode, VRTextureUsage vrUsage,
                                          bool useDynamicScale, bool isIphoneMemoryless)
{
    (void)antiAliasing;
    (void)memorylessMode;
    (void)vrUsage;
    (void)useDynamicScale;
    (void)isIphoneMemoryless;
    RenderTexture* rt = New<RenderTexture>(width, height, depthBuffer, format, readWrite).get();
    SetName(rt, useType);
    return rt;
}

// The descriptor and filter count only when the texture is made. A later call with the same camera
// and id but another size gets the existing texture unchanged.
RenderTexture* RenderTextureProxy::GetPPSRT(Camera* camera, int32_t id, const RenderTextureDescriptor& desc,
                                            FilterMode filter)
{
    // Calls without a camera share the entry under key 0. Indexing creates an empty inner map on a
    // camera's first call.
    auto& textures = PPSRTs[camera ? camera->GetInstanceID() : 0];
    auto it = textures.find(id);
    // One destroyed by its user is made again rather than handed out dead.
    if (it != textures.end() && !it->second.alive()) {
        // The dead entry has to go first, since emplace does not overwrite an existing key.
        textures.erase(it);
        it = textures.end();
    }
    if (it == textures.end()) {
        auto rt = New<RenderTexture>(desc);
        rt->SetFilterMode(filter);
        std::string cameraName = camera && camera->gameObject() ? camera->gameObject()->name() : std::string();
        // For a camera object named "Main" and id 3 the name is "Main_PPS_Proxy_3"; without a
        // camera object it starts at the underscore.
        rt->SetName(cameraName + "_PPS_Proxy_" + std::to_string(id));
        it = textures.emplace(id, rt).first;
        const std::string tag = camera && camera->gameObject() ? camera->gameObject()->tag : std::string();
        const std::string suffix = "MainCamera";
        // Tests whether the tag ends in the suffix: "UIMainCamera" matches, "MainCamera2" does
        // not. The length check comes first because for a shorter tag, such as the 8 letters of
        // "Untagged" against 10, the unsigned subtraction would wrap. The latest texture made for
        // a matching camera becomes the main target.
        if (tag.size() >= suffix.size() && tag.compare(tag.size() - suffix.size(), suffix.size(), suffix) == 0)
            mMainPPSTargetRT = rt;
    }
    return it->second.get();
}

void RenderTextureProxy::ReleaseTemporary(RenderTexture* rt) { RenderTexture::ReleaseTemporary(rt); }

// Calls Release on the texture itself rather than returning it to the pool, so it pairs with
// GetNew; rt must not be null.
void RenderTextureProxy::ReleaseNew(RenderTexture* rt) { rt->Release(); }

// The first supported format wins, so pass the preferred one as primary; Default is returned
// untested when neither is supported.
RenderTextureFormat RenderTextureProxy::SelectFormat(RenderTextureFormat primary, RenderTextureFormat secondary)
{
    if (PostProcessing::TextureFormatUtilities::IsSupported(primary)) return primary;
    if (PostProcessing::TextureFormatUtilities::IsSupported(secondary)) return secondary;
    return RenderTextureFormat::Default;
}

// Afterwards GetPPSRT makes its textures anew and the name map is rebuilt on next use. Pointers
// handed out earlier should not be kept across this call.
void RenderTextureProxy::ResetStatics()
{
    mMainPPSTargetRT.reset();
    PPSRTs.clear();
    typeNames.reset();
}
