// The player's screenshots, written as PNG files.
#include <korel/assets/Image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// The player writes the PNGs asked for with --screenshot, at the --screen size.
TEST(PlayerScreenshot, WritesThePngsOfTheRequestedFrames)
{
    auto dir = std::filesystem::path(KOREL_TEST_BUILD_DIR) / "test-tmp" / ("player-shot." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string cmd = std::string("\"") + KOREL_TEST_BUILD_DIR + "/player/korel-player\" --frames 3 --frame-time 0.02 " +
                      "--screen 96x48 --persistent \"" + (dir / "data").string() + "\" --screenshot 2:\"" +
                      (dir / "a.png").string() + "\" --emulate-gles2 --no-3d-textures > \"" +
                      (dir / "out.txt").string() + "\" 2>&1";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0);
    auto png = korel::ReadImageFile((dir / "a.png").string());
    EXPECT_EQ(png ? png->width : 0, 96);
    EXPECT_EQ(png ? png->height : 0, 48);
    std::filesystem::remove_all(dir);
}

}  // namespace
