// Draws the root canvases through the render device's screen-space overlay: one overlay drawer per canvas, at
// the canvas's sorting order, so that canvases and other overlay users interleave by order.
#include <korel/Engine.h>
#include <korel/render/Graphics.h>
#include <korel/render/Overlay.h>
#include <korel/render/Texture.h>
#include <korel/ui/Canvas.h>
#include <korel/ui/UIRenderer.h>

#include <algorithm>
#include <map>

#include "ui/UIServices.h"

namespace korel {

namespace {
struct CachedTexture {
    std::weak_ptr<const UITexture> source;
    Ref<Texture2D> texture;
    uint64_t version = 0;
};
struct Drawer {
    Ref<Canvas> canvas;
    int id = 0;
    int order = 0;
};
struct BridgeState {
    std::map<const UITexture*, CachedTexture> textures;
    std::vector<Drawer> drawers;
};
BridgeState& B()
{
    static auto* s = new BridgeState();
    return *s;
}

// The canvases are gone: their drawers and textures go with them.
const EngineReset s_reset([] {
    auto& s = B();
    for (auto& d : s.drawers) Overlay::RemoveDrawer(d.id);
    s.drawers.clear();
    s.textures.clear();
});

// The device's texture for CPU pixels, uploaded again when they changed. Rows are flipped: the overlay's
// textures go bottom to top.
Texture2D* DeviceTexture(const std::shared_ptr<const UITexture>& src)
{
    if (!src || src->width <= 0 || src->height <= 0) return nullptr;
    auto& c = B().textures[src.get()];
    bool same = !c.source.expired() && c.source.lock() == src;
    if (!same || !c.texture.alive()) {
        c = {};
        c.source = src;
        c.texture = New<Texture2D>(src->width, src->height, TextureFormat::RGBA32, false, false);
        c.texture->SetWrapMode(TextureWrapMode::Clamp);
        c.texture->SetFilterMode(FilterMode::Bilinear);
        c.texture->hideFlags = HideFlags::HideAndDontSave;
    }
    if (c.version != src->version || c.texture->width() != src->width || c.texture->height() != src->height) {
        if (c.texture->width() != src->width || c.texture->height() != src->height)
            c.texture->Reinitialize(src->width, src->height, TextureFormat::RGBA32, false);
        std::vector<Color32> px(size_t(src->width) * size_t(src->height));
        for (int y = 0; y < src->height; ++y) {
            const uint8_t* row = src->pixels.data() + size_t(src->height - 1 - y) * size_t(src->width) * 4;
            for (int x = 0; x < src->width; ++x)
                px[size_t(y) * size_t(src->width) + size_t(x)] = {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
        }
        c.texture->SetPixels32(px);
        c.texture->Apply(false);
        c.version = src->version;
    }
    return c.texture.get();
}

void DrawCanvas(const Ref<Canvas>& canvas)
{
    if (!canvas.alive() || !canvas->isActiveAndEnabled()) return;
    UICanvasDrawList list = UIRenderer::BuildDrawList(*canvas);
    std::vector<OverlayVertex> vertices;
    std::vector<uint32_t> indices;
    for (const auto& batch : list.batches) {
        vertices.clear();
        indices.clear();
        for (const auto& q : batch.quads) {
            auto base = uint32_t(vertices.size());
            for (int k = 0; k < 4; ++k) vertices.push_back({q.position[k], {q.uv[k].x, 1.0f - q.uv[k].y}, q.color});
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
        }
        Overlay::DrawTriangles(vertices, indices, DeviceTexture(batch.texture));
    }
}

// Keeps one drawer per active root canvas, at its current sorting order.
void SyncDrawers()
{
    auto& s = B();
    auto roots = Canvas::RootCanvases();
    for (auto it = s.drawers.begin(); it != s.drawers.end();) {
        bool keep = it->canvas.alive() && std::find(roots.begin(), roots.end(), it->canvas.get()) != roots.end();
        if (!keep) {
            Overlay::RemoveDrawer(it->id);
            it = s.drawers.erase(it);
        } else {
            ++it;
        }
    }
    for (Canvas* c : roots) {
        auto it = std::find_if(s.drawers.begin(), s.drawers.end(), [c](const Drawer& d) { return d.canvas.get() == c; });
        if (it == s.drawers.end()) {
            Ref<Canvas> ref = RefTo(c);
            s.drawers.push_back({ref, Overlay::AddDrawer(c->sortingOrder, [ref] { DrawCanvas(ref); }), c->sortingOrder});
        } else if (it->order != c->sortingOrder) {
            Overlay::SetDrawerOrder(it->id, c->sortingOrder);
            it->order = c->sortingOrder;
        }
    }
    // Textures whose pixels are gone.
    for (auto it = s.textures.begin(); it != s.textures.end();) {
        if (it->second.source.expired()) {
            Destroy(it->second.texture);
            it = s.textures.erase(it);
        } else {
            ++it;
        }
    }
}
}  // namespace

namespace detail {
void RegisterOverlayDrawing()
{
    // Just before the overlay runs, after the cameras.
    Engine::AddServiceHook(Engine::Stage::Render, [] { SyncDrawers(); }, RenderOrder::Overlay - 1);
}
}  // namespace detail

}  // namespace korel
