#pragma once
#include <korel/core/Component.h>
#include <korel/core/Math.h>

#include <vector>

namespace korel {

class RectTransform;
class Graphic;

enum class RenderMode { ScreenSpaceOverlay };

// Draws its subtree over everything the cameras render. Canvases draw in sorting order (higher on top);
// within one canvas later siblings draw over earlier ones, children over their parent.
class Canvas : public Component {
public:
    std::string TypeName() const override { return "Canvas"; }

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    // Canvas units per sprite unit, for nine-slice borders.
    float referencePixelsPerUnit = 100;

    // Screen pixels per canvas unit, driven by a scaler when there is one.
    float scaleFactor() const { return m_scaleFactor; }
    void SetScaleFactor(float f) { m_scaleFactor = f > 0 ? f : 1.0f; }

    // A canvas with no canvas above it; nested canvases draw as part of their root canvas.
    bool isRootCanvas() const;
    RectTransform* rectTransform() const;
    // Fits a root canvas's rectangle to the screen (size = screen / scale factor).
    void UpdateRootRect();
    // The active, enabled graphics of the subtree in drawing order (first drawn first).
    std::vector<Graphic*> GraphicsInDrawOrder() const;

    // Active root canvases, lowest sorting order first (creation order among equals).
    static std::vector<Canvas*> RootCanvases();
    // Fits every root canvas to the screen; the user-interface services call it every frame.
    static void UpdateAll();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    float m_scaleFactor = 1.0f;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

// Sets the scale factor of the canvas on its object.
class CanvasScaler : public Component {
public:
    std::string TypeName() const override { return "CanvasScaler"; }

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;  // constant pixel size
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // 0: match the width, 1: match the height; in between a logarithmic blend.
    float matchWidthOrHeight = 0;
    float referencePixelsPerUnit = 100;

    float ComputeScaleFactor(Vector2 screenSize) const;
    // Applies the scale to the canvas now.
    void Handle();

    void OnEnable() override { Handle(); }
    void Update() override { Handle(); }
};

// A group over a subtree: alpha multiplies its graphics' colours; it can turn off interaction and raycast hits.
class CanvasGroup : public Component {
public:
    std::string TypeName() const override { return "CanvasGroup"; }

    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // What the enabled groups on `t` and above (up to one that ignores its parents) allow.
    static float EffectiveAlpha(const Component* at);
    static bool AllowsRaycasts(const Component* at);
    static bool AllowsInteraction(const Component* at);
};

struct RaycastResult {
    Graphic* graphic = nullptr;
    GameObject* gameObject = nullptr;
    int sortingOrder = 0;
    int depth = 0;  // drawing index within its canvas; higher is on top
};

// Hit-tests screen points against the canvas's graphics whose raycast target flag is on.
class GraphicRaycaster : public Component {
public:
    std::string TypeName() const override { return "GraphicRaycaster"; }
    // Hits, topmost first.
    std::vector<RaycastResult> Raycast(Vector2 screenPosition) const;
    // Every enabled raycaster of an active canvas, hits merged, topmost first.
    static std::vector<RaycastResult> RaycastAll(Vector2 screenPosition);
};

}  // namespace korel
