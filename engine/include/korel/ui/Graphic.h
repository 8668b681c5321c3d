#pragma once
#include <korel/core/Component.h>
#include <korel/core/Math.h>
#include <korel/ui/Font.h>
#include <korel/ui/Sprite.h>

#include <memory>
#include <vector>

namespace korel {

class Canvas;
class RectTransform;

// One textured quad of a user-interface mesh. Corners in the order bottom-left, top-left, top-right,
// bottom-right; positions in the graphic's local space until the drawing collects them in screen pixels.
struct UIQuad {
    Vector2 position[4];
    Vector2 uv[4];
    Color color;
};

// A drawable element of a canvas, placed by its object's rectangle.
class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    // The nearest canvas at or above this object.
    Canvas* canvas() const;

    // A colour multiplier that selectable controls use for their visual transition.
    Color tint() const { return m_tint; }
    void SetTint(Color c) { m_tint = c; }

    // The texture the quads sample; none for a plain colour.
    virtual std::shared_ptr<const UITexture> mainTexture() const { return nullptr; }
    // Appends the graphic's quads in local space with its own colour (tint and groups are applied later).
    // `pixelsPerUnit` is the canvas's scale factor (screen pixels per canvas unit).
    virtual void Populate(std::vector<UIQuad>& out, float pixelsPerUnit) const = 0;

private:
    Color m_tint = Color::white();
};

enum class ImageType { Simple, Sliced };

class Image : public Graphic {
public:
    std::string TypeName() const override { return "Image"; }
    Ref<Sprite> sprite;
    ImageType type = ImageType::Simple;
    // Canvas units per sprite pixel for the nine-slice borders, on top of the canvas's reference.
    float pixelsPerUnitMultiplier = 1.0f;

    std::shared_ptr<const UITexture> mainTexture() const override;
    void Populate(std::vector<UIQuad>& out, float pixelsPerUnit) const override;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

class Text : public Graphic {
public:
    std::string TypeName() const override { return "Text"; }
    Ref<Font> font;
    std::string text;  // UTF-8
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1.0f;

    std::shared_ptr<const UITexture> mainTexture() const override;
    void Populate(std::vector<UIQuad>& out, float pixelsPerUnit) const override;

private:
    mutable bool m_noFontReported = false;
};

}  // namespace korel
