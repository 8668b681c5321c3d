#pragma once
// Render textures obtained for a declared use: named after it in development builds, one persistent
// post-processing texture per camera and key, and the main camera's post-processing target.
#include <korel/render/RenderTexture.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace korel {
class Camera;
}

enum class RTType : int32_t {
    UI_RT = 0,
    PPSTargetPool = 1,
    PPS = 2,
    OnRenderImage = 3,
    ColorGrading = 4,
};

class RenderTextureProxy {
public:
    static korel::RenderTexture* MainPPSTargetRT() { return mMainPPSTargetRT.get(); }

    static korel::RenderTexture* GetTemporary(RTType useType, int width, int height, int depthBuffer,
                                              korel::GraphicsFormat format, int antiAliasing = 1,
                                              korel::RenderTextureMemoryless memorylessMode = korel::RenderTextureMemoryless::None,
                                              korel::VRTextureUsage vrUsage = korel::VRTextureUsage::None,
                                              bool useDynamicScale = false);
    static korel::RenderTexture* GetTemporary(RTType useType, int width, int height, int depthBuffer = 0,
                                              korel::RenderTextureFormat format = korel::RenderTextureFormat::Default,
                                              korel::RenderTextureReadWrite readWrite = korel::RenderTextureReadWrite::Default,
                                              int antiAliasing = 1,
                                              korel::RenderTextureMemoryless memorylessMode = korel::RenderTextureMemoryless::None,
                                              korel::VRTextureUsage vrUsage = korel::VRTextureUsage::None,
                                              bool useDynamicScale = false, bool isIphoneMemoryless = true);
    static korel::RenderTexture* GetTemporary(RTType useType, const korel::RenderTextureDescriptor& desc);
    // A new texture outside the pool, from the size, depth, format and colour space only.
    static korel::RenderTexture* GetNew(RTType useType, int width, int height, int depthBuffer = 0,
                                        korel::RenderTextureFormat format = korel::RenderTextureFormat::Default,
                                        korel::RenderTextureReadWrite readWrite = korel::RenderTextureReadWrite::Default,
                                        int antiAliasing = 1,
                                        korel::RenderTextureMemoryless memorylessMode = korel::RenderTextureMemoryless::None,
                                        korel::VRTextureUsage vrUsage = korel::VRTextureUsage::None,
                                        bool useDynamicScale = false, bool isIphoneMemoryless = true);
    // Made once per camera and key and kept for the rest of the process.
    static korel::RenderTexture* GetPPSRT(korel::Camera* camera, int32_t id, const korel::RenderTextureDescriptor& desc,
                                          korel::FilterMode filter = korel::FilterMode::Bilinear);
    static void SetPPSRT(korel::RenderTexture* rt) { mMainPPSTargetRT = korel::RefTo(rt); }
    static void ReleaseTemporary(korel::RenderTexture* rt);
    static void ReleaseNew(korel::RenderTexture* rt);
    static korel::RenderTextureFormat SelectFormat(korel::RenderTextureFormat primary, korel::RenderTextureFormat secondary);
    static void LogRT(korel::RenderTexture* rt) { (void)rt; }

    // Engine reset (tests): forgets the persistent textures, the main target and the names.
    static void ResetStatics();

private:
    struct EnumComparer {
        bool Equals(RTType x, RTType y) const { return int32_t(x) == int32_t(y); }
        size_t GetHashCode(RTType obj) const { return size_t(int32_t(obj)); }
        bool operator()(RTType x, RTType y) const { return Equals(x, y); }
        size_t operator()(RTType obj) const { return GetHashCode(obj); }
    };
    static void SetName(korel::RenderTexture* rt, RTType rtType);

    static korel::Ref<korel::RenderTexture> mMainPPSTargetRT;
    // Keyed by the camera's instance id (an address could come back for a later camera); a destroyed camera
    // keeps its entry.
    static std::map<int, std::map<int32_t, korel::Ref<korel::RenderTexture>>> PPSRTs;
    static std::unique_ptr<std::unordered_map<RTType, std::string, EnumComparer, EnumComparer>> typeNames;
};
