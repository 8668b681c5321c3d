#pragma once
// Internals shared by the user-interface services.
namespace korel {
class Canvas;
}

namespace korel::detail {
// Registers the per-frame work of the user interface (layout at frame start, drawing) once per process.
void EnsureUIServices();
// Fits a root canvas's rectangle to the screen at its current scale factor.
void ApplyCanvasRootRect(Canvas& c);
// Draws the canvases through the render device's overlay.
void RegisterOverlayDrawing();
}  // namespace korel::detail
