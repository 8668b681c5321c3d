/*
 * Answers format and dynamic-resolution questions, records full-screen blits and reads JSON files.
 * The supported-format list is fetched from the device once it has something to report, then
 * shared by later queries until ResetCache. ReadJsonFile turns read and parse failures into a log
 * line and an empty result, which the JSON resource loaders pass on as a null resource.
 */
#include "RuntimeUtilities.h"

#include <korel/render/Camera.h>
#include <korel/render/Graphics.h>
#include <korel/render/RenderTexture.h>
#include <korel/log/Log.h>
#include <korel/scene/JsonParse.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <optional>
#include <vector>

namespace PostProcessing {

using namespace korel;

namespace {
// The table is allocated once and never deleted, so it stays usable by code that runs during
// static destruction.
std::optional<std::vector<RenderTextureFormat>>& SupportedFormats()
{
    static auto* table = new std::optional<std::vector<RenderTextureFormat>>();
    return *table;
}
}  // namespace

bool TextureFormatUtilities::IsSupported(RenderTextureFormat format)
{
    auto& table = SupportedFormats();
    // The device may not be up yet: an empty answer is not kept.
    if (!table || table->empty()) table = SystemInfo::supportedRenderTextureFormats();
    return std::find(table->begin(), table->end(), format) != table->end();
}

// Makes the next IsSupported call ask the device again.
void TextureFormatUtilities::ResetCache() { SupportedFormats().reset(); }

bool RuntimeUtilities::isFloatingPointFormat(RenderTextureFormat f)
{
    switch (f) {
    case RenderTextureFormat::DefaultHDR:
    case RenderTextureFormat::ARGBHalf:
    case RenderTextureFormat::ARGBFloat:
    case RenderTextureFormat::RGFloat:
    case RenderTextureFormat::RGHalf:
    case RenderTextureFormat::RFloat:
    case RenderTextureFormat::RHalf:
    case RenderTextureFormat::RGB111110Float: return true;
    default: return false;
    }
}

bool RuntimeUtilities::IsDynamicResolutionEnabled(const Camera& camera)
{
    RenderTexture* target = camera.targetTexture();
    // The target may be null, so it is tested before its descriptor is read.
    return camera.allowDynamicResolution || (target && target->descriptor().useDynamicScale);
}

void RuntimeUtilities::BlitFullscreenTriangle(CommandBuffer& cmd, RenderTargetIdentifier source,
                                              RenderTargetIdentifier destination, Material* material, int pass)
{
    // Without a material the caller's pass is ignored and -1 is sent instead.
    cmd.Blit(std::move(source), std::move(destination), material, material ? pass : -1);
}

std::optional<nlohmann::json> RuntimeUtilities::ReadJsonFile(const std::string& path, const std::string& what)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened has its fail bit set without end-of-file. An empty file
    // passes this test and reaches the parser as empty text.
    if (!in && !in.eof()) {
        korel::Log::Error(what + " '" + path + "': cannot be read");
        return std::nullopt;
    }
    // Only the JSON library's exceptions become an empty result; other exceptions go on to the
    // caller.
    try {
        return korel::ParseJson(text.str());
    } catch (const nlohmann::json::exception& e) {
        korel::Log::Error(what + " '" + path + "': not valid JSON: " + e.what());
        return std::nullopt;
    }
}

}  // namespace PostProcessing
