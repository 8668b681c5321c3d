#pragma once
#include <korel/core/Math.h>
#include <korel/core/Object.h>
#include <korel/ui/Sprite.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korel {

// A glyph rasterised into the font's atlas (all values in pixels).
struct GlyphInfo {
    int atlasX = 0, atlasY = 0;  // top-left corner in the atlas
    int width = 0, height = 0;
    int bearingX = 0;             // from the pen to the bitmap's left edge
    int bearingY = 0;             // from the baseline up to the bitmap's top edge
    float advance = 0;
};

struct FontMetrics {
    float ascender = 0;   // above the baseline
    float descender = 0;  // below the baseline (negative)
    float lineHeight = 0;
};

// A scalable font read with FreeType. Glyphs are rasterised on demand, per pixel size, into one atlas in CPU
// memory (white, coverage in alpha).
class Font : public Object {
public:
    Font();
    ~Font() override;
    std::string TypeName() const override { return "Font"; }

    // Empty (with an error line) when the file is missing or no font.
    static Ref<Font> CreateFromFile(const std::string& path, int faceIndex = 0);
    // The engine's built-in default: a font with Chinese glyphs found through fontconfig. Empty, with one error
    // line, when the system has none.
    static Ref<Font> GetDefault();
    // The first system font matching the fontconfig `pattern` that has every character of `required` (UTF-8).
    struct SystemFont {
        std::string file;
        int index = 0;
    };
    static std::optional<SystemFont> FindSystemFont(const std::string& pattern, const std::string& required);

    const std::string& path() const { return m_path; }
    bool HasCharacter(char32_t c) const;
    FontMetrics Metrics(int pixelSize);
    // The glyph at `pixelSize`, rasterised now if new; null when it cannot be made.
    const GlyphInfo* GetGlyph(char32_t c, int pixelSize);
    float Kerning(char32_t left, char32_t right, int pixelSize);
    const std::shared_ptr<UITexture>& atlas() const { return m_atlas; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
    std::shared_ptr<UITexture> m_atlas;
    std::map<std::pair<char32_t, int>, std::optional<GlyphInfo>> m_glyphs;
    int m_shelfX = 0, m_shelfY = 0, m_shelfHeight = 0;
    bool m_atlasFullReported = false;
    bool Place(int w, int h, int& x, int& y);
};

// Decodes UTF-8; bad bytes become U+FFFD.
std::u32string DecodeUtf8(const std::string& text);

}  // namespace korel
