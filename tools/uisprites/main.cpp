// Draws the demo's user-interface sprites (the retry dialog's background, title bar and button) as PNG files
// with their nine-slice settings: korel-uisprites OUTPUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Channels are nominally 0 to 1 with straight alpha, meaning colour is not multiplied by alpha.
// Values stay in float until Save clamps and rounds them, so stacked layers lose nothing to 8-bit
// rounding.
struct Rgba {
    float r, g, b, a;
};

// Bits above the low 24 are ignored; opacity comes only from `a`. For 0x8a6a4a, red is 0x8a = 138,
// giving 138 / 255, about 0.54.
Rgba Hex(uint32_t v, float a = 1) { return {float((v >> 16) & 255) / 255, float((v >> 8) & 255) / 255, float(v & 255) / 255, a}; }

// t is not clamped: 0 gives `a`, 1 gives `b`, and values outside that range extrapolate.
Rgba Mix(Rgba a, Rgba b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t}; }

class Picture {
public:
    Picture(int w, int h) : m_w(w), m_h(h), m_px(size_t(w) * size_t(h), Rgba{0, 0, 0, 0}) {}
    int width() const { return m_w; }
    int height() const { return m_h; }
    // Straight-alpha "over" blending of one pixel.
    void Blend(int x, int y, Rgba c)
    {
        Rgba& d = m_px[size_t(y) * size_t(m_w) + size_t(x)];
        float a = c.a + d.a * (1 - c.a);
        // Both colours are fully transparent here, and the division below would be by zero.
        if (a <= 0) return;
        d = {(c.r * c.a + d.r * d.a * (1 - c.a)) / a, (c.g * c.a + d.g * d.a * (1 - c.a)) / a,
             (c.b * c.a + d.b * d.a * (1 - c.a)) / a, a};
    }
    // A rounded rectangle inset by `inset` pixels, anti-aliased; `fill(t)` gives the colour by height (t: 0 at the
    // bottom edge, 1 at the top).
    template <class F>
    void RoundedRect(float inset, float radius, F fill)
    {
        float x0 = inset, y0 = inset, x1 = float(m_w) - inset, y1 = float(m_h) - inset;
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                float px = float(x) + 0.5f, py = float(y) + 0.5f;
                // (cx, cy) is the nearest point of the rectangle shrunk by the radius, so distance
                // from it rounds the corners. std::clamp needs low <= high, so inset + radius must
                // not exceed half of either side: 14 against 32 for the dialog.
                float cx = std::clamp(px, x0 + radius, x1 - radius), cy = std::clamp(py, y0 + radius, y1 - radius);
                float dist = std::hypot(px - cx, py - cy) - radius;  // < 0 inside
                // Coverage ramps over one pixel around the edge. With whole-number insets,
                // straight edges fall between pixel centres (dist -0.5 or 0.5, cover 1 or 0), so
                // only the corners are softened.
                float cover = std::clamp(0.5f - dist, 0.0f, 1.0f);
                if (cover <= 0) continue;
                // Rows run downwards, hence the 1 minus. With inset 6 and height 64, row 6 gives 1
                // - 0.5 / 52, about 0.99.
                Rgba c = fill(1.0f - (py - y0) / std::max(1.0f, y1 - y0));
                c.a *= cover;
                Blend(x, y, c);
            }
    }
    bool Save(const std::filesystem::path& path) const
    {
        std::vector<uint8_t> out(m_px.size() * 4);
        for (size_t i = 0; i < m_px.size(); ++i) {
            const Rgba& p = m_px[i];
            out[i * 4 + 0] = uint8_t(std::lround(std::clamp(p.r, 0.0f, 1.0f) * 255));
            out[i * 4 + 1] = uint8_t(std::lround(std::clamp(p.g, 0.0f, 1.0f) * 255));
            out[i * 4 + 2] = uint8_t(std::lround(std::clamp(p.b, 0.0f, 1.0f) * 255));
            out[i * 4 + 3] = uint8_t(std::lround(std::clamp(p.a, 0.0f, 1.0f) * 255));
        }
        return stbi_write_png(path.c_str(), m_w, m_h, 4, out.data(), m_w * 4) != 0;
    }

private:
    int m_w, m_h;
    std::vector<Rgba> m_px;
};

bool WriteSettings(const std::filesystem::path& path, int l, int b, int r, int t)
{
    std::ofstream out(path);
    out << "{\"border\": [" << l << ", " << b << ", " << r << ", " << t << "], \"pixelsPerUnit\": 100}\n";
    // A failed open also ends up here as false, because writes to a failed stream do nothing.
    return bool(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korel-uisprites OUTPUT_DIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    // The error code overload keeps this from throwing on a filesystem error; an unusable folder
    // shows up when the first Save fails.
    std::filesystem::create_directories(dir, ec);
    bool ok = true;

    // Dialog background: a warm paper panel with a brown frame; corners and frame stay crisp when sliced.
    Picture bg(64, 64);
    // Layers are painted back to front. Inset plus radius stays 14 in all three, so the corner
    // arcs share a centre and the frame keeps an even width.
    bg.RoundedRect(0, 14, [](float) { return Hex(0x8a6a4a); });
    bg.RoundedRect(3, 11, [](float) { return Hex(0xf4ecdc); });
    bg.RoundedRect(6, 8, [](float t) { return Mix(Hex(0xefe4cf), Hex(0xfbf6ec), t); });
    // The && chain stops at the first failure, so settings are written only after their PNG
    // succeeds. The 22-pixel border exceeds the 14-pixel corner radius, keeping the arcs out of
    // the stretched parts.
    ok = ok && bg.Save(dir / "common_bg_tc.png") && WriteSettings(dir / "common_bg_tc.sprite.json", 22, 22, 22, 22);

    // Title bar, the "nine-grid" plate behind the message.
    Picture bar(48, 48);
    bar.RoundedRect(0, 10, [](float) { return Hex(0xc9b08c); });
    bar.RoundedRect(2, 8, [](float t) { return Mix(Hex(0xeadbc2), Hex(0xe2cfb0), t); });
    ok = ok && bar.Save(dir / "common_img_jgg01.png") && WriteSettings(dir / "common_img_jgg01.sprite.json", 16, 16, 16, 16);

    // Small button: an amber pill with a highlight at the top.
    Picture btn(162, 64);
    btn.RoundedRect(0, 22, [](float) { return Hex(0xa8641c); });
    btn.RoundedRect(3, 19, [](float t) { return Mix(Hex(0xe9932a), Hex(0xf7cb5a), t); });
    // Alpha is zero up to t = 0.55, leaving the amber unchanged, then rises to just under 0.25 at
    // the top.
    btn.RoundedRect(8, 12, [](float t) { return Hex(0xffffff, 0.25f * std::clamp((t - 0.55f) * 2.2f, 0.0f, 1.0f)); });
    ok = ok && btn.Save(dir / "common_btn_anniuxiao01.png") &&
         WriteSettings(dir / "common_btn_anniuxiao01.sprite.json", 24, 24, 24, 24);

    if (!ok) {
        std::fprintf(stderr, "korel-uisprites: could not write the sprites into '%s'\n", dir.c_str());
        return 1;
    }
    return 0;
}
