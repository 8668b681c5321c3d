#pragma once
// Helpers of the stack: the cached table of supported render-texture formats, format tests, dynamic
// resolution, full-screen draws.
#include <korel/render/CommandBuffer.h>
#include <korel/render/RenderTypes.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace korel {
class Camera;
class Material;
}

namespace PostProcessing {

class TextureFormatUtilities {
public:
    // From a table of the device's render-texture formats, made on first use.
    static bool IsSupported(korel::RenderTextureFormat format);
    static void ResetCache();
};

class RuntimeUtilities {
public:
    static bool isFloatingPointFormat(korel::RenderTextureFormat format);
    // The camera allows dynamic resolution, or renders into a texture made with dynamic scale.
    static bool IsDynamicResolutionEnabled(const korel::Camera& camera);
    // Full-screen draw of `source` into `destination` with `material`'s pass (a plain copy without one).
    static void BlitFullscreenTriangle(korel::CommandBuffer& cmd, korel::RenderTargetIdentifier source,
                                       korel::RenderTargetIdentifier destination, korel::Material* material = nullptr,
                                       int pass = 0);
    // The JSON text of a resource file through the engine's one parse; none, with an error line naming the
    // file and the cause, when it cannot be read or parsed.
    static std::optional<nlohmann::json> ReadJsonFile(const std::string& path, const std::string& what);
};

}  // namespace PostProcessing
