#pragma once
// Quality levels and dynamic resolution.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace korel {

// The quality levels of the package's settings ("qualityLevels": [{"name": "Low", "antiAliasing": 0}, ...]).
// The current level starts at the last one listed and can be changed in code. Without the member there is one
// level, "Default", without multisampling.
class QualitySettings {
public:
    struct Level {
        std::string name;
        int antiAliasing = 0;  // multisample count: 0 (off), 2, 4 or 8
    };
    // Reads the levels from the settings; a bad member or level is logged and left out.
    static void Configure(const nlohmann::json& settings);
    static const std::vector<Level>& levels();
    static std::vector<std::string> names();
    static int GetQualityLevel();
    // An index outside the levels is logged and changes nothing.
    static void SetQualityLevel(int index);
    // The current level's multisample count; setting it changes the current level only.
    static int antiAliasing();
    static void SetAntiAliasing(int samples);
    static void Reset();
};

// The scale of render targets made with dynamic scale, and of the intermediate image of cameras that allow
// dynamic resolution. Both factors lie in (0, 1]; 1 is full scale.
class ScalableBufferManager {
public:
    static float widthScaleFactor();
    static float heightScaleFactor();
    static void ResizeBuffers(float widthScale, float heightScale);
    // A size scaled by the factors, at least 1.
    static int ScaledWidth(int width);
    static int ScaledHeight(int height);
    static void Reset();
};

}  // namespace korel

namespace korel {

// Stereo rendering: there is none here, so it is never enabled.
class XRSettings {
public:
    static constexpr bool enabled() { return false; }
};

}  // namespace korel
