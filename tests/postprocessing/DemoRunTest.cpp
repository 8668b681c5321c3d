// The demo as scripts/demo runs it: the post-processing camera's picture in the top-right corner, vignetted and
// framed while the stack is on, plain while the logic module has it switched off.
#include "support/EngineTest.h"
#include "support/PlayerRun.h"

#include <korel/assets/Image.h>

#include <fstream>
#include <sstream>

namespace pp_test {
namespace {

class PostFxDemoRun : public korel::test::EngineTest {
protected:
    struct Rgb {
        int r, g, b;
    };
    static Rgb At(const korel::PixelImage& img, int x, int y)
    {
        const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    static int Luma(Rgb c) { return (c.r * 2 + c.g * 7 + c.b) / 10; }
};

TEST_F(PostFxDemoRun, StackOnAndSwitchedOff)
{
    // --frames bounds a run that never reaches MainScene, so it fails rather than waits for the test limit.
    auto dir = TempDir();
    std::string args = "--persistent " + (dir / "persistent").string() + " --log " + (dir / "log.txt").string() +
                       " --frame-time 0.0166667 --until-scene MainScene --then-frames 60 --frames 3000 --screenshot 125:" +
                       (dir / "off.png").string() + " --screenshot 150:" + (dir / "on.png").string();
    auto run = korel::test::RunPlayer(args);
    ASSERT_EQ(run.code, 0) << run.output;
    std::ifstream in(dir / "log.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[PostFxDemo] global post-processing off"), std::string::npos);
    EXPECT_NE(text.str().find("[PostFxDemo] global post-processing on"), std::string::npos);
    EXPECT_EQ(text.str().find("error\t"), std::string::npos) << text.str();

    auto on = korel::ReadImageFile((dir / "on.png").string());
    auto off = korel::ReadImageFile((dir / "off.png").string());
    ASSERT_TRUE(on && off);
    ASSERT_EQ(on->width, 2400);
    // The inset: 720x405 pixels, 24 from the top and right edges.
    const int left = 2400 - 24 - 720, top = 24;
    // The callback's frame along its edge, only while the stack runs.
    Rgb frameOn = At(*on, left + 4, top + 200), frameOff = At(*off, left + 4, top + 200);
    EXPECT_GT(frameOn.r, 230);
    EXPECT_GT(frameOn.g, 190);
    EXPECT_LT(frameOn.b, 110);
    EXPECT_FALSE(frameOff.r > 230 && frameOff.g > 190 && frameOff.b < 110);
    // The vignette darkens the inset's corners; switched off they keep the clear colour and floor.
    EXPECT_LT(Luma(At(*on, left + 30, top + 30)) + 40, Luma(At(*off, left + 30, top + 30)));
    EXPECT_LT(Luma(At(*on, left + 30, top + 380)) + 40, Luma(At(*off, left + 30, top + 380)));
    // Outside the inset the pipeline's picture is the same in both: the floor at the bottom left.
    Rgb floorOn = At(*on, 300, 1000), floorOff = At(*off, 300, 1000);
    EXPECT_NEAR(floorOn.r, floorOff.r, 3);
    EXPECT_NEAR(floorOn.g, floorOff.g, 3);
    EXPECT_NEAR(floorOn.b, floorOff.b, 3);
}

}  // namespace
}  // namespace pp_test
