#pragma once
// What the stack's effects render with, per camera and frame.
#include "PropertySheet.h"

#include <korel/core/Object.h>
#include <korel/render/CommandBuffer.h>
#include <korel/render/RenderTexture.h>

namespace korel {
class Camera;
}

namespace PostProcessing {

class PostProcessDebugLayer;
class PostProcessResources;

class PostProcessRenderContext {
public:
    korel::Camera* camera() const { return m_Camera.get(); }
    // Sets the camera and takes the screen descriptor from it: its pixel size (scaled when it renders with
    // dynamic resolution) and `sourceFormat`.
    void SetCamera(korel::Camera* camera);

    korel::CommandBuffer* command = nullptr;
    korel::RenderTargetIdentifier source;
    korel::RenderTargetIdentifier destination;
    korel::RenderTextureFormat sourceFormat = korel::RenderTextureFormat::Default;
    PostProcessResources* resources = nullptr;
    PropertySheetFactory* propertySheets = nullptr;
    PropertySheet* uberSheet = nullptr;
    PostProcessDebugLayer* debugLayer = nullptr;
    bool isSceneView = false;
    bool stereoActive = false;

    int width() const { return m_sourceDescriptor.width; }
    int height() const { return m_sourceDescriptor.height; }
    const korel::RenderTextureDescriptor& screenDescriptor() const { return m_sourceDescriptor; }

    void Reset();

    // The screen descriptor with these depth bits, colour format (Default: the source's) and colour space.
    korel::RenderTextureDescriptor GetDescriptor(int depthBufferBits = 0,
                                                 korel::RenderTextureFormat colorFormat = korel::RenderTextureFormat::Default,
                                                 korel::RenderTextureReadWrite readWrite = korel::RenderTextureReadWrite::Default) const;
    // The screen descriptor for a screen-space temporary: an unsupported colour format falls back to RGB565,
    // and overrides above 0 replace the width and height.
    korel::RenderTextureDescriptor GetFinalDescriptor(int depthBufferBits, korel::RenderTextureFormat colorFormat,
                                                      korel::RenderTextureReadWrite readWrite, int widthOverride,
                                                      int heightOverride) const;
    // A screen-sized temporary registered in `cmd` under `nameID`; release it through the same buffer.
    void GetScreenSpaceTemporaryRT(korel::CommandBuffer& cmd, int nameID, int depthBufferBits = 0,
                                   korel::RenderTextureFormat colorFormat = korel::RenderTextureFormat::Default,
                                   korel::RenderTextureReadWrite readWrite = korel::RenderTextureReadWrite::Default,
                                   korel::FilterMode filter = korel::FilterMode::Bilinear, int widthOverride = 0,
                                   int heightOverride = 0) const;
    // A screen-sized temporary from the engine's pool; give it back with RenderTextureProxy::ReleaseTemporary.
    korel::RenderTexture* GetScreenSpaceTemporaryRT(int depthBufferBits = 0,
                                                    korel::RenderTextureFormat colorFormat = korel::RenderTextureFormat::Default,
                                                    korel::RenderTextureReadWrite readWrite = korel::RenderTextureReadWrite::Default,
                                                    int widthOverride = 0, int heightOverride = 0) const;

private:
    korel::Ref<korel::Camera> m_Camera;
    korel::RenderTextureDescriptor m_sourceDescriptor;
};

}  // namespace PostProcessing
