/*
 * Turns canvases into batches of coloured quads in world space. Graphics are taken in draw order;
 * their local quads are transformed, tinted and faded, then added to the current batch or a new
 * one. Filling in text can change a texture that earlier quads already refer to, so a canvas may
 * be built twice. The service setup hooks the layout update to the start of the frame and
 * registers the overlay drawing.
 */
#include <korel/Engine.h>
#include <korel/ui/Canvas.h>
#include <korel/ui/RectTransform.h>
#include <korel/ui/UIRenderer.h>

#include <cmath>
#include <map>

#include "ui/UIServices.h"

namespace korel {

namespace {
struct RendererState {
    bool hooks = false;
};
RendererState& RS()
{
    static auto* s = new RendererState();
    return *s;
}

Vector2 ToWorld(const Matrix4x4& m, Vector2 p)
{
    Vector3 w = m.MultiplyPoint({p.x, p.y, 0});
    return {w.x, w.y};
}

void BuildInto(const Canvas& canvas, UICanvasDrawList& list, std::map<const UITexture*, int>& heights)
{
    list.sortingOrder = canvas.sortingOrder;
    list.canvas = &canvas;
    // The second pass reuses the same list, so the quads of the first must go.
    list.batches.clear();
    float ppu = canvas.scaleFactor();
    std::vector<UIQuad> quads;
    for (Graphic* g : canvas.GraphicsInDrawOrder()) {
        RectTransform* rt = g->rectTransform();
        if (!rt) continue;
        float alpha = CanvasGroup::EffectiveAlpha(g);
        if (alpha <= 0) continue;
        quads.clear();
        g->Populate(quads, ppu);
        if (quads.empty()) continue;
        auto tex = g->mainTexture();
        // emplace keeps the first height seen. An atlas noted at 256 that ends at 512 therefore
        // shows up as a mismatch in BuildDrawList.
        if (tex) heights.emplace(tex.get(), tex->height);
        Matrix4x4 m = rt->localToWorldMatrix();
        Color tint = g->tint();
        for (auto& q : quads) {
            for (auto& p : q.position) p = ToWorld(m, p);
            q.color = q.color * tint;
            q.color.a *= alpha;
        }
        // Text lands on whole pixels so that its glyphs stay sharp.
        if (dynamic_cast<Text*>(g)) {
            // One shift, taken from the first corner, serves all quads, so the spacing between
            // glyphs is kept. A corner at (10.4, 20.7) moves everything by (-0.4, 0.3).
            Vector2 p0 = quads.front().position[0];
            Vector2 d{std::round(p0.x) - p0.x, std::round(p0.y) - p0.y};
            for (auto& q : quads)
                for (auto& p : q.position) p = p + d;
        }
        // Only the last batch is compared: textures A, B, A make three batches, since joining the
        // two A's would change what covers what.
        if (list.batches.empty() || list.batches.back().texture != tex) list.batches.push_back({tex, {}});
        auto& dst = list.batches.back().quads;
        dst.insert(dst.end(), quads.begin(), quads.end());
    }
}
}  // namespace

UICanvasDrawList UIRenderer::BuildDrawList(const Canvas& canvas)
{
    UICanvasDrawList list;
    std::map<const UITexture*, int> heights;
    BuildInto(canvas, list, heights);
    // A glyph atlas that grew on the way changed the texture coordinates of what came before: once more.
    for (auto& [t, h] : heights)
        if (t->height != h) {
            heights.clear();
            BuildInto(canvas, list, heights);
            // The rebuild cleared and refilled the map being looped over, so its iterators are
            // dead and the loop has to end here.
            break;
        }
    return list;
}

std::vector<UICanvasDrawList> UIRenderer::BuildDrawLists()
{
    Canvas::UpdateAll();
    std::vector<UICanvasDrawList> out;
    for (Canvas* c : Canvas::RootCanvases()) out.push_back(BuildDrawList(*c));
    return out;
}

namespace detail {
void EnsureUIServices()
{
    if (RS().hooks) return;
    RS().hooks = true;
    Engine::AddServiceHook(Engine::Stage::BeginFrame, [] { Canvas::UpdateAll(); }, 0);
    // After the cameras: overlay canvases draw over everything they rendered.
    RegisterOverlayDrawing();
}
}  // namespace detail

}  // namespace korel
