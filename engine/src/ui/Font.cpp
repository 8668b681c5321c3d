/*
 * Loads fonts through FreeType, finds a default one through fontconfig, and rasterises glyphs on
 * demand into one RGBA atlas per font. A glyph is looked up by character and pixel size; on the
 * first request it is rendered, given a place on the atlas and remembered. The FreeType face holds
 * a single current size, so metrics, kerning and glyph loading each set the size before they ask.
 * The atlas can grow in height while glyphs are added, so texture coordinates should be computed
 * only after the glyphs they belong to are loaded.
 */
#include <korel/log/Log.h>
#include <korel/ui/Font.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace korel {

namespace {
constexpr int kAtlasWidth = 1024;
constexpr int kAtlasMaxHeight = 4096;
constexpr int kPadding = 1;

FT_Library Library()
{
    // Runs once, and a failed start is remembered as null, so the error is logged a single time
    // and later loads return an empty font.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            Log::Error("FreeType could not be started; texts are not drawn");
            return FT_Library(nullptr);
        }
        return l;
    }();
    return lib;
}

// The characters the default font must have: Chinese text with full-width punctuation.
constexpr const char* kDefaultFontProbe = "健康游戏，。！";
}  // namespace

std::u32string DecodeUtf8(const std::string& s)
{
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte announces, or -1 if it cannot start
        // a character. For C3 A9, n is 1 and cp starts as 3; the loop then makes (3 << 6) | 0x29 =
        // 0xE9.
        int n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        // A sequence cut off by the end of the string fails here, before the loop could read past
        // it.
        bool ok = n >= 0 && i + size_t(n) < s.size();
        for (int k = 1; ok && k <= n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only one byte is skipped, so a valid character right after a broken lead byte is still
        // decoded.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(n) + 1;
    }
    return out;
}

struct Font::Impl {
    FT_Face face = nullptr;
    int currentSize = -1;
    ~Impl()
    {
        // The library object is not shut down anywhere here, so it is still there when a face is
        // closed.
        if (face) FT_Done_Face(face);
    }
    bool SetSize(int px)
    {
        // currentSize changes only after FreeType accepts the size, so a failed call is tried
        // again next time.
        if (px == currentSize) return true;
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) != 0) return false;
        currentSize = px;
        return true;
    }
};

Font::Font() : m_impl(std::make_unique<Impl>()) {}
Font::~Font() = default;

Ref<Font> Font::CreateFromFile(const std::string& path, int faceIndex)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Log::Error("Font file '" + path + "' not found; texts using it are not drawn");
        return {};
    }
    FT_Library lib = Library();
    if (!lib) return {};
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), faceIndex, &face) != 0 || !face) {
        Log::Error("Font file '" + path + "' could not be read as a font; texts using it are not drawn");
        return {};
    }
    // Text is drawn at whatever pixel size the canvas scale asks for, which a font with only fixed
    // bitmap sizes cannot serve.
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        Log::Error("Font file '" + path + "' holds no scalable font; texts using it are not drawn");
        return {};
    }
    auto font = New<Font>();
    // From here on Impl owns the face and closes it; the failure paths above have to do so
    // themselves.
    font->m_impl->face = face;
    font->m_path = path;
    font->SetName(std::filesystem::path(path).stem().string());
    font->m_atlas = std::make_shared<UITexture>();
    font->m_atlas->width = kAtlasWidth;
    font->m_atlas->height = 256;
    // Starts fully transparent at 1024 x 256; Place doubles the height as needed, up to 4096.
    font->m_atlas->pixels.assign(size_t(kAtlasWidth) * 256 * 4, 0);
    return font;
}

std::optional<Font::SystemFont> Font::FindSystemFont(const std::string& pattern, const std::string& required)
{
    if (!FcInit()) return std::nullopt;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!pat) return std::nullopt;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    // The untrimmed list is asked for, so that fonts adding no new characters over earlier ones
    // stay candidates. The list is sorted by closeness to the pattern, and the first font with all
    // the required characters is taken.
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
    FcPatternDestroy(pat);
    if (!set) return std::nullopt;
    std::u32string need = DecodeUtf8(required);
    std::optional<SystemFont> found;
    for (int i = 0; i < set->nfont && !found; ++i) {
        FcPattern* f = set->fonts[i];
        FcChar8* file = nullptr;
        FcCharSet* cs = nullptr;
        if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        if (FcPatternGetCharSet(f, FC_CHARSET, 0, &cs) != FcResultMatch || !cs) continue;
        bool all = true;
        for (char32_t c : need)
            if (!FcCharSetHasChar(cs, FcChar32(c))) { all = false; break; }
        if (!all) continue;
        int index = 0;
        FcPatternGetInteger(f, FC_INDEX, 0, &index);
        found = SystemFont{reinterpret_cast<const char*>(file), index};
    }
    FcFontSetDestroy(set);
    return found;
}

Ref<Font> Font::GetDefault()
{
    static Ref<Font> font;
    static bool reported = false;
    // Only a living font is reused. After a failure each call searches again, so a font installed
    // later can be picked up, while the error is logged once.
    if (font.alive()) return font;
    auto sys = FindSystemFont("sans-serif:lang=zh-cn", kDefaultFontProbe);
    if (!sys) {
        if (!reported)
            Log::Error("No font with Chinese glyphs found through fontconfig (install fonts-wqy-microhei); "
                       "texts with the default font are not drawn");
        reported = true;
        return {};
    }
    font = CreateFromFile(sys->file, sys->index);
    if (font.alive()) font->hideFlags = HideFlags::DontUnloadUnusedAsset;
    return font;
}

bool Font::HasCharacter(char32_t c) const
{
    return m_impl->face && FT_Get_Char_Index(m_impl->face, FT_ULong(c)) != 0;
}

FontMetrics Font::Metrics(int pixelSize)
{
    FontMetrics m;
    if (!m_impl->face || pixelSize <= 0 || !m_impl->SetSize(pixelSize)) return m;
    auto& sm = m_impl->face->size->metrics;
    // FreeType gives these in 1/64 pixel, so 832 means 13 pixels. The descender is normally
    // negative, which is why line height calculations subtract it.
    m.ascender = float(sm.ascender) / 64.0f;
    m.descender = float(sm.descender) / 64.0f;
    m.lineHeight = float(sm.height) / 64.0f;
    return m;
}

float Font::Kerning(char32_t left, char32_t right, int pixelSize)
{
    FT_Face face = m_impl->face;
    if (!face || !FT_HAS_KERNING(face) || !m_impl->SetSize(pixelSize)) return 0;
    FT_Vector k{};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &k) != 0)
        return 0;
    return float(k.x) / 64.0f;
}

// Packs glyphs on shelves from left to right, with a blank pixel between neighbours. Starting from
// an empty shelf at 0, a 10 x 12 glyph goes to (1, 1), the next one starts at x = 12, and the
// shelf below begins at y = 13. A false result means the glyph is too wide or the atlas may not
// grow further.
bool Font::Place(int w, int h, int& x, int& y)
{
    if (w + kPadding > kAtlasWidth) return false;
    if (m_shelfX + w + kPadding > kAtlasWidth) {
        m_shelfY += m_shelfHeight;
        m_shelfX = 0;
        m_shelfHeight = 0;
    }
    while (m_shelfY + h + kPadding > m_atlas->height) {
        int grown = m_atlas->height * 2;
        if (grown > kAtlasMaxHeight) return false;
        // The width is fixed, so new rows are simply appended and the pixel positions handed out
        // earlier stay valid. Coordinates already divided by the old height do not.
        m_atlas->pixels.resize(size_t(kAtlasWidth) * size_t(grown) * 4, 0);
        m_atlas->height = grown;
    }
    x = m_shelfX + kPadding;
    y = m_shelfY + kPadding;
    m_shelfX += w + kPadding;
    m_shelfHeight = std::max(m_shelfHeight, h + kPadding);
    return true;
}

const GlyphInfo* Font::GetGlyph(char32_t c, int pixelSize)
{
    auto key = std::make_pair(c, pixelSize);
    auto it = m_glyphs.find(key);
    // Failures are stored as empty entries, so a glyph that could not be loaded is not attempted
    // again.
    if (it != m_glyphs.end()) return it->second ? &*it->second : nullptr;
    std::optional<GlyphInfo> made;
    FT_Face face = m_impl->face;
    if (face && pixelSize > 0 && m_impl->SetSize(pixelSize) &&
        FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        FT_GlyphSlot g = face->glyph;
        GlyphInfo info;
        info.width = int(g->bitmap.width);
        info.height = int(g->bitmap.rows);
        info.bearingX = g->bitmap_left;
        info.bearingY = g->bitmap_top;
        info.advance = float(g->advance.x) / 64.0f;
        // Blanks such as the space have no bitmap; they take no atlas room but keep their advance.
        bool placed = info.width == 0 || info.height == 0 || Place(info.width, info.height, info.atlasX, info.atlasY);
        if (!placed) {
            if (!m_atlasFullReported)
                Log::Warning("The glyph atlas of font '" + name() + "' is full; further glyphs are not drawn");
            m_atlasFullReported = true;
            // With zero size nothing is drawn, yet the advance stays, so the rest of the line
            // keeps its position.
            info.width = info.height = 0;
        } else if (info.width > 0 && info.height > 0 && g->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (int row = 0; row < info.height; ++row) {
                // Rows are pitch bytes apart, which can differ from the width.
                const unsigned char* src = g->bitmap.buffer + row * g->bitmap.pitch;
                uint8_t* dst = m_atlas->pixels.data() + (size_t(info.atlasY + row) * kAtlasWidth + size_t(info.atlasX)) * 4;
                for (int col = 0; col < info.width; ++col) {
                    // White with the coverage in alpha, so the text colour can be applied by
                    // multiplying.
                    dst[col * 4 + 0] = 255;
                    dst[col * 4 + 1] = 255;
                    dst[col * 4 + 2] = 255;
                    dst[col * 4 + 3] = src[col];
                }
            }
            ++m_atlas->version;
        }
        made = info;
    }
    auto& slot = m_glyphs[key];
    slot = made;
    return slot ? &*slot : nullptr;
}

}  // namespace korel

#include <korel/assets/Resources.h>

namespace korel {
namespace {
// Fonts by resource name: "<name>.ttf", ".otf" or ".ttc" in the resources folder.
const bool s_fontLoader = [] {
    Resources::RegisterLoader<Font>([](const std::string& name) -> Ref<Font> {
        auto file = Resources::FindFile(name, {".ttf", ".otf", ".ttc"});
        if (!file) return {};
        auto font = Font::CreateFromFile(*file);
        // CreateFromFile names the font after the file's stem; this restores the full resource
        // name, including any folder part.
        if (font.alive()) font->SetName(name);
        return font;
    });
    return true;
}();
}  // namespace
}  // namespace korel
