/*
 * Turns images and texts into coloured, textured quads in the rectangle's own coordinates. An
 * image becomes one quad, or up to nine when its sprite has borders to preserve. Text is decoded,
 * rasterised, split into lines, cut to height, and then placed glyph by glyph. Measuring and
 * wrapping work in screen pixels, while the quads are in canvas units, so values are converted
 * between the two on the way. Texture row 0 is the top of the picture whereas y grows upwards,
 * which is why v runs against y throughout.
 */
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/ui/Canvas.h>
#include <korel/ui/Graphic.h>
#include <korel/ui/RectTransform.h>

#include <cmath>

namespace korel {

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Canvas* Graphic::canvas() const
{
    // Starts at the graphic's own object and takes the nearest enabled canvas, which may be a
    // nested one and not the root.
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject() ? t->gameObject()->GetComponent<Canvas>() : nullptr)
            if (c->enabled()) return c;
    return nullptr;
}

namespace {
UIQuad MakeQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c)
{
    // v0 belongs to y0 (bottom), v1 to y1 (top).
    UIQuad q;
    // Corners run clockwise from the bottom left, and the texture coordinates below must keep the
    // same order.
    q.position[0] = {x0, y0};
    q.position[1] = {x0, y1};
    q.position[2] = {x1, y1};
    q.position[3] = {x1, y0};
    q.uv[0] = {u0, v0};
    q.uv[1] = {u0, v1};
    q.uv[2] = {u1, v1};
    q.uv[3] = {u1, v0};
    q.color = c;
    return q;
}
}  // namespace

std::shared_ptr<const UITexture> Image::mainTexture() const
{
    return sprite.alive() ? std::shared_ptr<const UITexture>(sprite->texture()) : nullptr;
}

void Image::Populate(std::vector<UIQuad>& out, float) const
{
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->rect();
    // Texture coordinates: v = 0 is the picture's top row.
    Vector4 b = sprite.alive() ? sprite->border() : Vector4{};
    // Without a usable sprite or any border, a sliced image is drawn as a single stretched quad;
    // this also keeps the divisions by W and H below from meeting zero.
    bool sliced = type == ImageType::Sliced && sprite.alive() && sprite->width() > 0 && sprite->height() > 0 &&
                  (b.x > 0 || b.y > 0 || b.z > 0 || b.w > 0);
    if (!sliced) {
        out.push_back(MakeQuad(r.x, r.y, r.xMax(), r.yMax(), 0, 1, 1, 0, color));
        return;
    }
    // Border pixels to canvas units: the sprite's pixels per unit against the canvas's reference.
    Canvas* cv = canvas();
    float refPpu = cv ? cv->referencePixelsPerUnit : 100.0f;
    // A 20 pixel border on a sprite with 200 pixels per unit, against a reference of 100, gives a
    // divisor of 2 and a border of 10 canvas units.
    float spritePpu = sprite->pixelsPerUnit() / refPpu * (pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1);
    float l = b.x / spritePpu, bo = b.y / spritePpu, ri = b.z / spritePpu, t = b.w / spritePpu;
    // A rectangle smaller than its borders shrinks them in proportion.
    if (l + ri > r.width && l + ri > 0) {
        // Borders of 30 and 10 in a width of 20 are halved to 15 and 5. The middle column is then
        // empty and is left out by the size check in the loop.
        float s = r.width / (l + ri);
        l *= s;
        ri *= s;
    }
    if (bo + t > r.height && bo + t > 0) {
        float s = r.height / (bo + t);
        bo *= s;
        t *= s;
    }
    float W = float(sprite->width()), H = float(sprite->height());
    float xs[4] = {r.x, r.x + l, r.xMax() - ri, r.xMax()};
    float ys[4] = {r.y, r.y + bo, r.yMax() - t, r.yMax()};
    // Taken from the unshrunk borders, so a border that had to shrink shows its whole picture
    // squeezed, not cropped.
    float us[4] = {0, b.x / W, 1 - b.z / W, 1};
    float vs[4] = {1, 1 - b.y / H, b.w / H, 0};
    for (int iy = 0; iy < 3; ++iy)
        for (int ix = 0; ix < 3; ++ix) {
            if (xs[ix + 1] - xs[ix] <= 0 || ys[iy + 1] - ys[iy] <= 0) continue;
            out.push_back(MakeQuad(xs[ix], ys[iy], xs[ix + 1], ys[iy + 1], us[ix], vs[iy], us[ix + 1], vs[iy + 1], color));
        }
}

std::shared_ptr<const UITexture> Text::mainTexture() const
{
    return font.alive() ? std::shared_ptr<const UITexture>(font->atlas()) : nullptr;
}

namespace {
struct Line {
    std::u32string chars;
    float width = 0;
};

float Advance(Font& f, char32_t c, int px)
{
    const GlyphInfo* g = f.GetGlyph(c, px);
    return g ? g->advance : 0;
}

float LineWidth(Font& f, const std::u32string& s, int px)
{
    float w = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        w += Advance(f, s[i], px);
        // Kerning belongs between two characters, so none is added after the last one.
        if (i + 1 < s.size()) w += f.Kerning(s[i], s[i + 1], px);
    }
    return w;
}

// Greedy wrapping: a line breaks after its last blank that fits, else before the character that overflows.
void Wrap(Font& f, const std::u32string& para, int px, float maxWidth, std::vector<std::u32string>& out)
{
    std::u32string cur;
    float w = 0;
    size_t lastSpace = std::u32string::npos;
    for (char32_t c : para) {
        float a = Advance(f, c, px);
        // A blank does not cause a break itself and may hang over the edge. The check for an empty
        // line puts at least one character on each line, even when that character is wider than
        // maxWidth.
        if (!cur.empty() && w + a > maxWidth && c != U' ') {
            if (lastSpace != std::u32string::npos) {
                // The blank at the break goes to neither line. With 10 pixel characters and a
                // width of 40, "ab cd" overflows at "d": "ab" is emitted, "c" is carried over, and
                // w is measured again as 10.
                std::u32string rest = cur.substr(lastSpace + 1);
                cur.resize(lastSpace);
                out.push_back(cur);
                cur = rest;
            } else {
                out.push_back(cur);
                cur.clear();
            }
            lastSpace = std::u32string::npos;
            w = LineWidth(f, cur, px);
        }
        if (c == U' ') lastSpace = cur.size();
        cur.push_back(c);
        w += a;
    }
    // Runs for an empty paragraph too, so blank lines in the text keep their height.
    out.push_back(cur);
}
}  // namespace

void Text::Populate(std::vector<UIQuad>& out, float pixelsPerUnit) const
{
    RectTransform* rt = rectTransform();
    if (!rt || text.empty() || fontSize <= 0) return;
    if (!font.alive()) {
        if (!m_noFontReported)
            Log::Warning("Text on '" + (gameObject() ? gameObject()->name() : name()) + "' has no font; it is not drawn");
        m_noFontReported = true;
        return;
    }
    Font& f = *font;
    float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f;
    // Glyphs are rasterised at the size they take on screen, then laid out in canvas units.
    int px = std::max(1, int(std::lround(float(fontSize) * ppu)));
    // Font size 14 at 1.5 pixels per unit is rasterised at 21 pixels, and each pixel then covers
    // 1/1.5 of a canvas unit.
    float unit = 1.0f / ppu;
    Rect r = rt->rect();
    FontMetrics m = f.Metrics(px);
    float asc = m.ascender * unit, desc = m.descender * unit, lh = m.lineHeight * unit * lineSpacing;

    std::vector<std::u32string> lines;
    std::u32string all = DecodeUtf8(text);
    // Every glyph first, so that the atlas does not grow while texture coordinates are taken from it.
    for (char32_t c : all) f.GetGlyph(c, px);
    size_t start = 0;
    while (true) {
        size_t nl = all.find(U'\n', start);
        std::u32string para = all.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
        // Removes the carriage return of Windows line ends, which would otherwise be laid out as a
        // character.
        if (!para.empty() && para.back() == U'\r') para.pop_back();
        if (horizontalOverflow == HorizontalWrapMode::Wrap)
            Wrap(f, para, px, r.width * ppu, lines);
        else
            lines.push_back(para);
        if (nl == std::u32string::npos) break;
        start = nl + 1;
    }
    // n lines take (n - 1) * lh plus one ascender-to-descender span. With asc 10, desc -3, lh 15
    // and a height of 30, two lines need 28 and three need 43, so two stay.
    if (verticalOverflow == VerticalWrapMode::Truncate) {
        // Only whole lines that fit the rectangle's height.
        size_t fit = 0;
        while (fit < lines.size() && float(fit) * lh + (asc - desc) <= r.height + 0.001f) ++fit;
        lines.resize(fit);
    }
    if (lines.empty()) return;
    float total = float(lines.size() - 1) * lh + (asc - desc);
    // The alignment counts row by row from the top left: 5 gives column 2 and row 1, which is
    // middle right.
    int col = int(alignment) % 3, row = int(alignment) / 3;
    float top = row == 0 ? r.yMax() : row == 1 ? r.center().y + total * 0.5f : r.y + total;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& s = lines[i];
        float w = LineWidth(f, s, px) * unit;
        float pen = col == 0 ? r.x : col == 1 ? r.center().x - w * 0.5f : r.xMax() - w;
        float baseline = top - asc - float(i) * lh;
        const auto& atlas = *f.atlas();
        for (size_t k = 0; k < s.size(); ++k) {
            const GlyphInfo* g = f.GetGlyph(s[k], px);
            if (!g) continue;
            if (g->width > 0 && g->height > 0) {
                // The bearings lead from the pen to the bitmap's left edge and from the baseline
                // up to its top edge.
                float x0 = pen + float(g->bearingX) * unit, y1 = baseline + float(g->bearingY) * unit;
                float x1 = x0 + float(g->width) * unit, y0 = y1 - float(g->height) * unit;
                float u0 = float(g->atlasX) / float(atlas.width), u1 = float(g->atlasX + g->width) / float(atlas.width);
                float vt = float(g->atlasY) / float(atlas.height), vb = float(g->atlasY + g->height) / float(atlas.height);
                out.push_back(MakeQuad(x0, y0, x1, y1, u0, vb, u1, vt, color));
            }
            // Glyphs without a bitmap still move the pen, which is what makes spaces visible.
            pen += g->advance * unit;
            if (k + 1 < s.size()) pen += f.Kerning(s[k], s[k + 1], px) * unit;
        }
    }
}

}  // namespace korel
