/*
 * Makes sprites from textures and PNG files. The loader registered with Resources finds the
 * picture by name, reads the optional settings next to it and hands both to Create, while LoadPng
 * takes a path and uses Create's defaults. A picture that is missing or unreadable yields an empty
 * reference; faulty settings cost only the settings.
 */
#include <korel/assets/Image.h>
#include <korel/assets/Resources.h>
#include <korel/log/Log.h>
#include <korel/scene/JsonParse.h>
#include <korel/ui/Sprite.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

namespace korel {

Ref<Sprite> Sprite::Create(std::shared_ptr<UITexture> texture, Vector4 border, float pixelsPerUnit)
{
    auto s = New<Sprite>();
    s->m_texture = std::move(texture);
    s->m_border = border;
    // Zero, negative and NaN values all fail this comparison and become 100.
    s->m_pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    return s;
}

namespace {
std::shared_ptr<UITexture> ReadPng(const std::string& path)
{
    std::string error;
    auto image = ReadImageFile(path, &error);
    if (!image) {
        Log::Error("Sprite picture '" + path + "' could not be read: " + error);
        return nullptr;
    }
    auto tex = std::make_shared<UITexture>();
    tex->width = image->width;
    tex->height = image->height;
    // The pixels are moved, so the image must not be read for them afterwards.
    tex->pixels = std::move(image->rgba);
    return tex;
}
}  // namespace

Ref<Sprite> Sprite::LoadPng(const std::string& path)
{
    auto tex = ReadPng(path);
    return tex ? Create(std::move(tex)) : Ref<Sprite>();
}

namespace {
// "<name>.sprite.json": nine-slice borders and pixels per unit of "<name>.png".
void ReadSpriteSettings(const std::string& name, Vector4& border, float& ppu)
{
    auto file = Resources::FindFile(name, {".sprite.json"});
    if (!file) return;
    try {
        std::ifstream in(*file);
        auto j = ParseJson(in);
        if (j.contains("border")) {
            auto& b = j.at("border");
            if (!b.is_array() || b.size() != 4) throw std::runtime_error("\"border\" is not [left, bottom, right, top]");
            Vector4 v{JsonFloat(b[0]), JsonFloat(b[1]), JsonFloat(b[2]), JsonFloat(b[3])};
            if (v.x < 0 || v.y < 0 || v.z < 0 || v.w < 0) throw std::runtime_error("negative border");
            border = v;
        }
        if (j.contains("pixelsPerUnit")) {
            float p = JsonFloat(j.at("pixelsPerUnit"));
            // Written as a negated comparison so that NaN is refused as well.
            if (!(p > 0)) throw std::runtime_error("\"pixelsPerUnit\" is not positive");
            ppu = p;
        }
    } catch (const std::exception& e) {
        Log::Warning("Sprite settings '" + *file + "' ignored: " + e.what());
        // Both values go back to their defaults, because a border may already have been stored
        // when a later key fails: a valid border with a pixelsPerUnit of 0 ends up with neither.
        border = {};
        ppu = 100;
    }
}

// The constant exists only so that the registration runs during static initialization.
const bool s_registered = [] {
    Resources::RegisterLoader<Sprite>([](const std::string& name) -> Ref<Sprite> {
        auto file = Resources::FindFile(name, {".png"});
        // No log entry here: a name without a picture is simply not found, whereas a picture that
        // fails to decode is reported by ReadPng.
        if (!file) return {};
        auto tex = ReadPng(*file);
        if (!tex) return {};
        Vector4 border;
        float ppu = 100;
        ReadSpriteSettings(name, border, ppu);
        auto sprite = Sprite::Create(std::move(tex), border, ppu);
        sprite->SetName(name);
        return sprite;
    });
    return true;
}();
}  // namespace

}  // namespace korel
