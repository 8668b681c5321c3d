// The player program with the notice: its screenshot and its pointer options.
#include <gtest/gtest.h>

#include "support/PlayerRun.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <korel/assets/Image.h>

namespace fs = std::filesystem;

namespace {

using korel::test::PlayerResult;
using korel::test::RunPlayer;

class NoticePlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::path res = fs::path(KOREL_DEMO_PACKAGE) / "Data" / "Resources";
        if (!fs::exists(res / "common_bg_tc.png")) GTEST_SKIP() << "the demo package is not built";
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(KOREL_TEST_BUILD_DIR) / "test-tmp" / (std::string("ui.") + info->name() + "." + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "package" / "Data" / "Scenes");
        fs::create_directories(dir / "package" / "StreamingAssets");
        fs::copy(res, dir / "package" / "Data" / "Resources", fs::copy_options::recursive);
        std::ofstream(dir / "package" / "Data" / "settings.json")
            << R"({"productName": "Notice", "appIdentifier": "com.korel.notice", "scenes": ["Notice"]})";
        std::ofstream(dir / "package" / "Data" / "Scenes" / "Notice.scene")
            << R"({"objects": [{"id": 1, "name": "Launch", "components": [{"type": "LaunchHealthNoticeView"}]}]})";
    }
    void TearDown() override
    {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string Base() const
    {
        return "--package " + (dir / "package").string() + " --persistent " + (dir / "data").string() +
               " --frame-time 0.0166667 --screen 960x480";
    }
    fs::path dir;
};

TEST_F(NoticePlayer, ScreenshotShowsTheNoticeCentred)
{
    fs::path shot = dir / "notice.png";
    PlayerResult r = RunPlayer(Base() + " --frames 95 --screenshot 90:" + shot.string() + " --tap-at 91:480,240");
    ASSERT_EQ(r.code, 0) << r.output;
    auto image = korel::ReadImageFile(shot.string());
    ASSERT_TRUE(image);
    const int w = image->width, h = image->height;
    const uint8_t* px = image->rgba.data();
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 480);
    // White text pixels, all in a box around the centre and balanced left and right of it.
    int white = 0, outside = 0, left = 0, right = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
            if (p[0] < 230 || p[1] < 230 || p[2] < 230) continue;
            ++white;
            if (std::abs(x - w / 2) > 300 || std::abs(y - h / 2) > 160) ++outside;
            (x < w / 2 ? left : right)++;
        }
    EXPECT_GT(white, 3000);
    EXPECT_EQ(outside, 0);
    EXPECT_NEAR(double(left) / double(white), 0.5, 0.1);
}

TEST_F(NoticePlayer, BadPointerOptionsAreRejected)
{
    for (const char* bad : {"--tap-at 5", "--tap-at 5:10", "--tap-at x:1,2", "--tap-at 5:-1,2", "--tap"}) {
        PlayerResult r = RunPlayer(Base() + " --frames 1 " + bad);
        EXPECT_EQ(r.code, 2) << bad << "\n" << r.output;
    }
    PlayerResult help = RunPlayer("--help");
    EXPECT_NE(help.output.find("--tap-at FRAME:X,Y"), std::string::npos);
    EXPECT_NE(help.output.find("--tap NAME"), std::string::npos);
}

}  // namespace
