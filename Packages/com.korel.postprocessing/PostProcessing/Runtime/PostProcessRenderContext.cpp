/*
 * Holds the camera, targets and shared objects that effects render with, and builds the
 * descriptors for their screen-sized textures. SetCamera derives a base descriptor from the
 * camera, and GetDescriptor copies and adjusts it for each request. Both temporary-texture methods
 * build on that copy: one records the request in a command buffer, the other takes a texture from
 * the pool at once. Set sourceFormat before SetCamera, because the base descriptor takes its
 * colour format from it at that moment.
 */
#include "PostProcessRenderContext.h"

#include "RenderTextureProxy.h"
#include "RuntimeUtilities.h"

#include <korel/render/Camera.h>
#include <korel/render/Graphics.h>
#include <korel/render/Quality.h>

namespace PostProcessing {

using namespace korel;

// With a null camera only the reference changes; the descriptor and stereo flag keep their earlier
// values until Reset or a later call with a camera.
void PostProcessRenderContext::SetCamera(Camera* camera)
{
    m_Camera = RefTo(camera);
    if (!camera) return;
    int w = camera->pixelWidth(), h = camera->pixelHeight();
    if (camera->allowDynamicResolution) {
        w = ScalableBufferManager::ScaledWidth(w);
        h = ScalableBufferManager::ScaledHeight(h);
    }
    // The last argument gives the base no depth bits; requests that need depth set their own in
    // GetDescriptor.
    m_sourceDescriptor = RenderTextureDescriptor(w, h, sourceFormat, 0);
    stereoActive = XRSettings::enabled();
}

// Clears the borrowed pointers without deleting what they point to, and empties the screen
// descriptor, so SetCamera must run again before sizes or descriptors are used.
void PostProcessRenderContext::Reset()
{
    m_Camera.reset();
    command = nullptr;
    source = {};
    destination = {};
    sourceFormat = RenderTextureFormat::Default;
    resources = nullptr;
    propertySheets = nullptr;
    uberSheet = nullptr;
    debugLayer = nullptr;
    isSceneView = false;
    stereoActive = false;
    m_sourceDescriptor = {};
}

RenderTextureDescriptor PostProcessRenderContext::GetDescriptor(int depthBufferBits, RenderTextureFormat colorFormat,
                                                                RenderTextureReadWrite readWrite) const
{
    RenderTextureDescriptor d = m_sourceDescriptor;
    d.depthBufferBits = depthBufferBits;
    // Temporaries are single-sampled whatever the base descriptor holds.
    d.msaaSamples = 1;
    if (colorFormat != RenderTextureFormat::Default) d.colorFormat = colorFormat;
    // Default matches neither branch and keeps the base descriptor's sRGB flag.
    if (readWrite == RenderTextureReadWrite::sRGB)
        d.sRGB = true;
    else if (readWrite == RenderTextureReadWrite::Linear)
        d.sRGB = false;
    return d;
}

RenderTextureDescriptor PostProcessRenderContext::GetFinalDescriptor(int depthBufferBits, RenderTextureFormat colorFormat,
                                                                     RenderTextureReadWrite readWrite,
                                                                     int widthOverride, int heightOverride) const
{
    // The fallback is chosen before GetDescriptor so that the replacement format is what gets
    // written into the copy.
    if (!TextureFormatUtilities::IsSupported(colorFormat)) colorFormat = RenderTextureFormat::RGB565;
    RenderTextureDescriptor d = GetDescriptor(depthBufferBits, colorFormat, readWrite);
    // Each side is overridden on its own: on a 1920x1080 screen, overrides of 256 and 0 give
    // 256x1080.
    if (widthOverride > 0) d.width = widthOverride;
    if (heightOverride > 0) d.height = heightOverride;
    if (stereoActive && d.dimension == TextureDimension::Tex2DArray) d.dimension = TextureDimension::Tex2D;
    return d;
}

void PostProcessRenderContext::GetScreenSpaceTemporaryRT(CommandBuffer& cmd, int nameID, int depthBufferBits,
                                                         RenderTextureFormat colorFormat, RenderTextureReadWrite readWrite,
                                                         FilterMode filter, int widthOverride, int heightOverride) const
{
    cmd.GetTemporaryRT(nameID, GetFinalDescriptor(depthBufferBits, colorFormat, readWrite, widthOverride, heightOverride),
                       filter);
}

RenderTexture* PostProcessRenderContext::GetScreenSpaceTemporaryRT(int depthBufferBits, RenderTextureFormat colorFormat,
                                                                   RenderTextureReadWrite readWrite, int widthOverride,
                                                                   int heightOverride) const
{
    // This asks the device directly instead of the cached format table, and builds on
    // GetDescriptor, so the texture dimension is left alone even in stereo.
    if (!SystemInfo::SupportsRenderTextureFormat(colorFormat)) colorFormat = RenderTextureFormat::RGB565;
    RenderTextureDescriptor d = GetDescriptor(depthBufferBits, colorFormat, readWrite);
    if (widthOverride > 0) d.width = widthOverride;
    if (heightOverride > 0) d.height = heightOverride;
    return RenderTextureProxy::GetTemporary(RTType::PPS, d);
}

}  // namespace PostProcessing
