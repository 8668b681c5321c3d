/*
 * Keeps the quality levels with their antialiasing and the scale factors for buffer sizes.
 * Configure reads the levels from the settings, and the getters and setters then work on the
 * current level. The level list is never empty and the current index stays within it, so
 * antiAliasing() can index without a check. Both states return to their defaults on an engine
 * reset.
 */
#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/render/Quality.h>
#include <korel/scene/JsonParse.h>

#include <algorithm>
#include <cmath>

namespace korel {

namespace {

struct QualityState {
    std::vector<QualitySettings::Level> levels{{"Default", 0}};
    int current = 0;
};
QualityState& Q()
{
    static auto* s = new QualityState();
    return *s;
}

// Sample counts a level may hold; 0 means no multisampling.
bool ValidSamples(int n) { return n == 0 || n == 2 || n == 4 || n == 8; }

struct ScaleState {
    float width = 1.0f, height = 1.0f;
};
ScaleState& S()
{
    static auto* s = new ScaleState();
    return *s;
}

// NaN and infinity give full size. Other values are held between 0.05 and 1, so buffers can shrink
// but not grow beyond the requested size.
float ClampScale(float s) { return std::isfinite(s) ? std::clamp(s, 0.05f, 1.0f) : 1.0f; }

}  // namespace

// Starts from the defaults and replaces them only if at least one valid level is found. A bad
// entry is logged and left out while the rest still load, so later levels move up: if entry 0 of
// three is bad, entry 1 becomes level 0.
void QualitySettings::Configure(const nlohmann::json& settings)
{
    Reset();
    if (!settings.is_object() || !settings.contains("qualityLevels")) return;
    const auto& list = settings["qualityLevels"];
    if (!list.is_array()) {
        Log::Error("settings.json: qualityLevels: expected an array of levels");
        return;
    }
    std::vector<Level> levels;
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        std::string where = "settings.json: qualityLevels[" + std::to_string(i) + "]";
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) {
            Log::Error(where + ".name: expected a text; the level is left out");
            continue;
        }
        Level level{e["name"].get<std::string>(), 0};
        if (e.contains("antiAliasing")) {
            const auto& aa = e["antiAliasing"];
            // Stays at -1, which ValidSamples refuses, if the value is no integer or does not fit
            // an int. All bad values thus end in the one error below.
            int samples = -1;
            if (aa.is_number_integer()) {
                try {
                    samples = JsonInteger<int>(aa);
                } catch (const nlohmann::json::exception&) {
                }
            }
            if (!ValidSamples(samples)) {
                Log::Error(where + ".antiAliasing: expected 0, 2, 4 or 8; the level is left out");
                continue;
            }
            level.antiAliasing = samples;
        }
        levels.push_back(std::move(level));
    }
    if (levels.empty()) return;
    Q().levels = std::move(levels);
    // The last level in the list becomes the current one.
    Q().current = int(Q().levels.size()) - 1;
}

const std::vector<QualitySettings::Level>& QualitySettings::levels() { return Q().levels; }

std::vector<std::string> QualitySettings::names()
{
    std::vector<std::string> out;
    for (auto& l : Q().levels) out.push_back(l.name);
    return out;
}

int QualitySettings::GetQualityLevel() { return Q().current; }

void QualitySettings::SetQualityLevel(int index)
{
    if (index < 0 || index >= int(Q().levels.size())) {
        Log::Error("QualitySettings: no quality level " + std::to_string(index) + " (there are " +
                   std::to_string(Q().levels.size()) + ")");
        return;
    }
    Q().current = index;
}

int QualitySettings::antiAliasing() { return Q().levels[size_t(Q().current)].antiAliasing; }

// Changes the current level only. The value stays with that level when another is selected, and is
// lost on Reset or Configure.
void QualitySettings::SetAntiAliasing(int samples)
{
    if (!ValidSamples(samples)) {
        Log::Error("QualitySettings: antiAliasing " + std::to_string(samples) + " is not 0, 2, 4 or 8");
        return;
    }
    Q().levels[size_t(Q().current)].antiAliasing = samples;
}

void QualitySettings::Reset() { Q() = QualityState(); }

float ScalableBufferManager::widthScaleFactor() { return S().width; }
float ScalableBufferManager::heightScaleFactor() { return S().height; }

// Stores the factors only; callers get the new sizes from ScaledWidth and ScaledHeight.
void ScalableBufferManager::ResizeBuffers(float widthScale, float heightScale)
{
    S().width = ClampScale(widthScale);
    S().height = ClampScale(heightScale);
}

// Rounds to the nearest pixel and never goes below 1: width 101 at 0.5 gives 50.5 and so 51, and
// width 5 at 0.05 gives 0.25, raised from 0 to 1.
int ScalableBufferManager::ScaledWidth(int width) { return std::max(1, int(std::lround(float(width) * S().width))); }
int ScalableBufferManager::ScaledHeight(int height) { return std::max(1, int(std::lround(float(height) * S().height))); }

void ScalableBufferManager::Reset() { S() = ScaleState(); }

namespace {
const EngineReset s_reset([] {
    QualitySettings::Reset();
    ScalableBufferManager::Reset();
});
}  // namespace

}  // namespace korel
