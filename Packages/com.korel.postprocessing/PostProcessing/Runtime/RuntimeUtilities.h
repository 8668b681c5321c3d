#pragma once
// Helpers of the stack: the cached table of supported render-texture formats, format tests, dynamic
// resolution, full-screen draws.
#include <korel/assets/Resources.h>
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
    // Resources::Load<T>(name) for a type kept as JSON: the resource file `name` + `extension`, read as above and
    // made by T::FromJson, then named `name`.
    template <class T>
    static void RegisterJsonResourceLoader(std::string extension, std::string what)
    {
        korel::Resources::RegisterLoader<T>([extension, what](const std::string& name) -> korel::Ref<T> {
            auto path = korel::Resources::FindFile(name, {extension});
            if (!path) return {};
            auto j = ReadJsonFile(*path, what);
            if (!j) return {};
            auto made = T::FromJson(*j, *path);
            if (made) made->SetName(name);
            return made;
        });
    }
};

}  // namespace PostProcessing
