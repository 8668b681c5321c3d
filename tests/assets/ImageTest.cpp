#include "support/EngineTest.h"

#include <korel/assets/Image.h>
#include <korel/render/Texture.h>

#include <fstream>

using namespace korel;

namespace {

class ImageTest : public test::EngineTest {};

// A 2x2 picture: top row red, bottom row blue, right column half transparent.
PixelImage TwoRows()
{
    return {2, 2, {255, 0, 0, 255, 255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 128}};
}

TEST_F(ImageTest, PngRoundTripKeepsRowsTopFirst)
{
    auto path = (TempDir() / "two.png").string();
    ASSERT_TRUE(WritePng(path, TwoRows()));
    auto back = ReadImageFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 2);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->rgba, TwoRows().rgba);
}

TEST_F(ImageTest, TexturesHoldTheBottomRowFirst)
{
    auto path = (TempDir() / "two.png").string();
    ASSERT_TRUE(WritePng(path, TwoRows()));
    auto tex = Texture2D::LoadFromFile(path);
    ASSERT_TRUE(tex.alive());
    EXPECT_EQ(tex->GetPixel(0, 0), Color(0, 0, 1, 1));
    EXPECT_EQ(tex->GetPixel(0, 1), Color(1, 0, 0, 1));
    EXPECT_NEAR(tex->GetPixel(1, 1).a, 128 / 255.0f, 1e-6);
}

TEST_F(ImageTest, BadInputGivesNothingAndAReason)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"no bytes", {}}, {"not a picture", {1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeImage(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::string error;
    EXPECT_FALSE(ReadImageFile((TempDir() / "absent.png").string(), &error));
    EXPECT_EQ(error, "cannot be opened");
    EXPECT_FALSE(WritePng((TempDir() / "short.png").string(), PixelImage{2, 2, {1, 2, 3}}));
    EXPECT_FALSE(WritePng((TempDir() / "no-such-folder" / "x.png").string(), TwoRows()));
}

}  // namespace
