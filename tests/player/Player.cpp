// Runs the player program itself, as the README's demo command does.
#include <gtest/gtest.h>

#include "support/PlayerRun.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using korel::test::PlayerResult;
using korel::test::RunPlayer;

// Gives each test an empty folder of its own. The test name keeps tests of one run apart and the
// process id keeps parallel runs apart; the removal first clears leftovers from an earlier process
// with the same id.
fs::path Temp()
{
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path d = fs::path(KOREL_TEST_BUILD_DIR) / "test-tmp" / (std::string("player.") + info->name() + "." + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The persistent folder does not exist beforehand, since Temp() makes just its parent, so the
// player has to create it.
TEST(Player, RunsTheDemoPackageForAFixedNumberOfFrames)
{
    fs::path dir = Temp();
    PlayerResult r = RunPlayer("--frames 5 --frame-time 0.02 --persistent " + (dir / "data").string() + " --log " +
                         (dir / "log.txt").string());
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(fs::is_directory(dir / "data"));
    EXPECT_TRUE(fs::exists(dir / "log.txt"));
    fs::remove_all(dir);
}

// Exit code 2 stands for a command line that cannot be parsed, 3 for a well-formed one whose
// package or scene cannot be found. The message must name the offending option or value.
TEST(Player, BadOptionsAndMissingPackagesFailClearly)
{
    struct Case {
        std::string args;
        int code;
        std::string messagePart;
    };
    const Case cases[] = {
        {"--no-such-option", 2, "unknown option '--no-such-option'"},
        {"--frames", 2, "--frames needs N"},
        {"--frames many", 2, "bad value 'many' for --frames"},
        {"--screen 100", 2, "bad value '100' for --screen"},
        {"--frame-time -1", 2, "bad value '-1' for --frame-time"},
        {"--screenshot 0:x.png", 2, "bad value '0:x.png' for --screenshot"},
        {"--record-urls", 2, "--record-urls needs FILE"},
        {"--package /nonexistent/package --frames 1", 3, "is not a game package"},
        {"--scene NoSuchScene --frames 1 --persistent /tmp/korel-player-test", 3, "has no scene 'NoSuchScene'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        PlayerResult r = RunPlayer(c.args);
        // Both checks go on after a failure, so one run reports each broken case.
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.output.find(c.messagePart), std::string::npos) << r.output;
    }
}

TEST(Player, HelpListsTheOptions)
{
    PlayerResult r = RunPlayer("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* opt : {"--package", "--persistent", "--scene", "--screen", "--frames", "--until-scene", "--then-frames",
                            "--frame-time", "--log", "--screenshot", "--editor", "--record-urls", "--help"})
        EXPECT_NE(r.output.find(opt), std::string::npos) << opt;
}

// Builds a minimal package with one scene that cannot load.
TEST(Player, LogFileHoldsLevelTabText)
{
    fs::path dir = Temp();
    fs::path pkg = dir / "pkg";
    fs::create_directories(pkg / "Data" / "Scenes");
    fs::create_directories(pkg / "StreamingAssets");
    // The temporary stream closes at the end of the statement, so the file is fully written before
    // the player starts.
    std::ofstream(pkg / "Data" / "settings.json") << R"({"appIdentifier": "com.test.player", "scenes": ["Start"]})";
    // A scene whose load fails on an unknown component logs an error line.
    std::ofstream(pkg / "Data" / "Scenes" / "Start.scene") << R"({"objects": [{"name": "x", "components": [{"type": "Nope"}]}]})";
    PlayerResult r = RunPlayer("--package " + pkg.string() + " --frames 2 --frame-time 0.02 --persistent " + (dir / "data").string() +
                         " --log " + (dir / "log.txt").string());
    // A scene that fails to load is logged but does not end the run: the frames are still played
    // and the exit code is 0.
    EXPECT_EQ(r.code, 0) << r.output;
    std::ifstream in(dir / "log.txt");
    std::string line;
    // Without a first line there is nothing to compare, so the test stops here and leaves its
    // folder in place for inspection. Later lines are not checked.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "error\tScene 'Start' could not be loaded: object 'x': unknown component type 'Nope'");
    fs::remove_all(dir);
}

}  // namespace
