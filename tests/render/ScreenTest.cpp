/*
 * Checks what reaches the screen: cameras without a target texture draw there first, then the
 * overlay's drawers, and a screenshot writes the result as a PNG. The tests change the scene or
 * the size, run a frame so that it takes effect, and then read pixels. ScreenTarget::ReadPixel
 * counts rows from the bottom, while the PNG helper counts them from the top.
 */
#include "RenderFixture.h"

#include <korel/platform/Application.h>

#include <korel/assets/Image.h>

namespace render_test {
namespace {

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Row 0 is the top of the picture.
    Color At(int x, int y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
};

// An unreadable file gives a 0x0 picture without pixels. At() does not check its range, so the
// size should be asserted before a pixel is read.
Png ReadPng(const std::filesystem::path& path)
{
    Png png;
    if (auto image = ReadImageFile(path.string())) {
        png.width = image->width;
        png.height = image->height;
        png.rgba = std::move(image->rgba);
    }
    return png;
}

class ScreenTest : public RenderTest {};

TEST_F(ScreenTest, ScreenshotIsAPngOfTheScreenAsTheCamerasLeftIt)
{
    Screen::SetResolution(64, 32);
    auto* cam = MakeCamera("Cam", nullptr, Color(1, 0, 0, 1));
    // Green over the top half of the screen.
    cam->orthographic = true;
    // The view reaches from -1 to 1 in height and, at 64x32, from -2 to 2 in width. A quad of size
    // 4 centred at y = 2 covers y from 0 to 4 and the full width, which is exactly the top half.
    cam->orthographicSize = 1;
    MeshObject("TopHalf", {0, 2, 0}, {4, 4, 1}, SolidMaterial(Color(0, 1, 0, 1), UnlitShader()));
    RunFrames(1);
    auto file = TempDir() / "shot.png";
    ASSERT_TRUE(ScreenTarget::WriteScreenshot(file.string()));
    Png png = ReadPng(file);
    ASSERT_EQ(png.width, 64);
    ASSERT_EQ(png.height, 32);
    // Row 2 is near the top and row 29 near the bottom, so a picture written upside down would
    // swap the two colours.
    EXPECT_COLOR(png.At(10, 2), Color(0, 1, 0, 1));
    EXPECT_COLOR(png.At(50, 29), Color(1, 0, 0, 1));
    EXPECT_TRUE(log->Contains("screenshot '" + file.string() + "' written (64x32)"));
}

TEST_F(ScreenTest, ScreenFollowsResizesAndStartsBlackEachFrame)
{
    Screen::SetResolution(40, 20);
    RunFrames(1);
    auto* cam = MakeCamera("Cam", nullptr, Color(0, 0, 1, 1));
    // Half of 40 pixels is 20, so x = 5 is inside the camera's part and x = 35 outside. No camera
    // clears the right half, so it shows the black each frame starts with.
    cam->rect = {0, 0, 0.5f, 1};  // the left half only
    RunFrames(1);
    EXPECT_COLOR(ScreenTarget::ReadPixel(5, 10), Color(0, 0, 1, 1));
    EXPECT_COLOR(ScreenTarget::ReadPixel(35, 10), Color::black());
    Screen::SetResolution(30, 16);
    // A frame has to run at the new size before the screenshot, so that the camera fills its left
    // 15 columns again.
    RunFrames(1);
    auto file = TempDir() / "resized.png";
    ASSERT_TRUE(ScreenTarget::WriteScreenshot(file.string()));
    Png png = ReadPng(file);
    EXPECT_EQ(png.width, 30);
    EXPECT_EQ(png.height, 16);
    EXPECT_COLOR(png.At(3, 8), Color(0, 0, 1, 1));
}

TEST_F(ScreenTest, UnwritableScreenshotIsAnErrorLine)
{
    // The folder "missing" was never made, so the file cannot be opened.
    EXPECT_FALSE(ScreenTarget::WriteScreenshot((TempDir() / "missing" / "shot.png").string()));
    EXPECT_TRUE(log->ContainsPart("could not be written"));
}

// The overlay draws after every camera, its drawers in sorting order, with straight alpha.
TEST_F(ScreenTest, OverlayDrawsOverTheCamerasInSortingOrder)
{
    Screen::SetResolution(20, 10);
    MakeCamera("Cam", nullptr, Color(0, 0, 1, 1));
    auto white = New<Texture2D>(1, 1, TextureFormat::RGBA32, false);
    white->SetPixel(0, 0, Color(1, 1, 1, 1));
    white->Apply();
    std::vector<int> order;
    // The drawer with the higher order is added first, so the sequence can only come from sorting
    // and not from adding.
    int top = Overlay::AddDrawer(10, [&] {
        order.push_back(10);
        Overlay::DrawQuad({0, 0, 10, 10}, white.get(), Color(0, 1, 0, 0.5f));
    });
    int bottom = Overlay::AddDrawer(-5, [&] {
        order.push_back(-5);
        Overlay::DrawQuad({0, 0, 20, 5}, nullptr, Color(1, 0, 0, 1));  // bottom half, plain colour
    });
    RunFrames(1);
    EXPECT_EQ(order, (std::vector<int>{-5, 10}));
    EXPECT_COLOR(ScreenTarget::ReadPixel(15, 2), Color(1, 0, 0, 1));
    EXPECT_COLOR(ScreenTarget::ReadPixel(15, 8), Color(0, 0, 1, 1));
    // Half green over red gives 0.5 * (0, 1, 0) + 0.5 * (1, 0, 0) = (0.5, 0.5, 0), and over the
    // camera's blue (0, 0.5, 0.5). The screen's alpha stays 1.
    EXPECT_COLOR_TOL(ScreenTarget::ReadPixel(5, 2), Color(0.5f, 0.5f, 0, 1), 0.01f);
    EXPECT_COLOR_TOL(ScreenTarget::ReadPixel(5, 8), Color(0, 0.5f, 0.5f, 1), 0.01f);

    Overlay::RemoveDrawer(top);
    Overlay::RemoveDrawer(bottom);
    // The clip rectangle holds for later draws until it is cleared. It ends at x = 4, so the pixel
    // at 2 turns white and the one at 15 keeps the last frame's blue.
    Overlay::SetClipRect({0, 0, 4, 10});
    Overlay::DrawQuad({0, 0, 20, 10}, nullptr, Color::white());  // outside a drawer: at once, clipped
    Overlay::ClearClipRect();
    EXPECT_COLOR(ScreenTarget::ReadPixel(2, 8), Color::white());
    EXPECT_COLOR(ScreenTarget::ReadPixel(15, 8), Color(0, 0, 1, 1));
}

TEST_F(ScreenTest, OverlayRejectsIndicesOutsideItsVertices)
{
    Overlay::DrawTriangles({{{0, 0}, {0, 0}, Color::white()}}, {0, 0, 3}, nullptr);
    EXPECT_TRUE(log->ContainsPart("index 3 is out of the 1 vertices"));
}

}  // namespace
}  // namespace render_test
