#pragma once
#include <korel/core/Math.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace korel {

class Texture;

struct OverlayVertex {
    Vector2 position;  // screen pixels, origin at the bottom-left, y up
    Vector2 uv;        // texture coordinates, 0 at the bottom-left
    Color color;       // multiplies the texture
};

// The screen-space overlay: textured, coloured triangles drawn to the screen after every camera has rendered,
// with straight alpha blending and no depth. Drawers run in sorting order (lower first, so higher draws on top;
// equal orders in the order they were added). Drawing calls outside a drawer draw to the screen at once.
class Overlay {
public:
    // `draw` runs every frame in the overlay's part of the render stage while registered.
    static int AddDrawer(int sortingOrder, std::function<void()> draw);
    static void SetDrawerOrder(int id, int sortingOrder);
    static void RemoveDrawer(int id);

    // A quad covering `screenRect` (pixels) showing the `uv` part of `texture` (none: plain colour).
    static void DrawQuad(const Rect& screenRect, Texture* texture, const Rect& uv, Color color);
    static void DrawQuad(const Rect& screenRect, Texture* texture, Color color) { DrawQuad(screenRect, texture, {0, 0, 1, 1}, color); }
    // Triangles: three indices each into `vertices`.
    static void DrawTriangles(const std::vector<OverlayVertex>& vertices, const std::vector<uint32_t>& indices,
                              Texture* texture);
    // Limits the following draws to a pixel rectangle until cleared.
    static void SetClipRect(const Rect& screenRect);
    static void ClearClipRect();

    // Draw calls issued (tests).
    static int drawCallCount();
};

}  // namespace korel
