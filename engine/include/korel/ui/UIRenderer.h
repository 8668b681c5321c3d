#pragma once
#include <korel/ui/Graphic.h>

#include <functional>
#include <memory>
#include <vector>

namespace korel {

// Quads that share one texture (none: plain colour), positions in screen pixels (origin bottom-left, y up),
// colours with tint and canvas-group alpha applied, not premultiplied. Texture coordinate v = 0 is the
// texture's first (top) row.
struct UIDrawBatch {
    std::shared_ptr<const UITexture> texture;
    std::vector<UIQuad> quads;
};

// What one root canvas draws, in order.
struct UICanvasDrawList {
    int sortingOrder = 0;
    const Canvas* canvas = nullptr;
    std::vector<UIDrawBatch> batches;
};

// Collects what the canvases draw. Each frame, after the cameras, every root canvas is drawn through the render
// device's screen-space overlay at its sorting order.
class UIRenderer {
public:
    // Every active root canvas, lowest sorting order first.
    static std::vector<UICanvasDrawList> BuildDrawLists();
    // The quads of one canvas.
    static UICanvasDrawList BuildDrawList(const Canvas& canvas);
};

}  // namespace korel
