// The bridge's members that reach no native library: custom-data hooks, the safe area, opening a URL.
#include "support/EngineTest.h"

#include "HelpAssemble/ExternBridge/ExternBridge.h"

#include <korel/platform/Application.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

namespace korel::test {
namespace {

// Drives the bridge's static calls and checks what comes back or what happens outside them. Custom
// data and the safe area are plain calls on engine state. Opening a URL takes two paths: a handler
// set on Application collects the text, and with none set a fake "xdg-open" placed first in PATH
// is started as a child process.
class BridgePlatformTest : public EngineTest {};

TEST_F(BridgePlatformTest, CustomDataReadsEmptyForEveryKey)
{
    // Nothing is stored: the value is empty before the set, after it and after the removal, and a
    // missing key or breadcrumb is accepted too.
    EXPECT_EQ(ExternBridge::GetCustomData("level"), "");
    ExternBridge::SetCustomData("level", "7");
    EXPECT_EQ(ExternBridge::GetCustomData("level"), "");
    EXPECT_EQ(ExternBridge::GetCustomData(std::nullopt), "");
    ExternBridge::RemoveCustomData("level");
    ExternBridge::CleanCustomData();
    ExternBridge::LeaveBreadcrumbData("opened the shop");
    ExternBridge::LeaveBreadcrumbData(std::nullopt);
    EXPECT_EQ(ExternBridge::GetCustomData("level"), "");
}

TEST_F(BridgePlatformTest, SafeAreaIsTheScreensInPixels)
{
    // Starting at -1, which neither expected rectangle holds, shows that the call writes all four
    // values.
    float x = -1, y = -1, w = -1, h = -1;
    ExternBridge::GetSafeArea(x, y, w, h);
    EXPECT_EQ((Rect{x, y, w, h}), (Rect{0, 0, 2400, 1080})) << "the whole screen when the device reports no inset";
    // An inset of 88 on both sides leaves 2400 - 2 * 88 = 2224 of the width; the height loses 34,
    // 1080 - 34 = 1046.
    Screen::SetSafeArea({88, 0, 2224, 1046});
    ExternBridge::GetSafeArea(x, y, w, h);
    EXPECT_EQ((Rect{x, y, w, h}), (Rect{88, 0, 2224, 1046}));
}

TEST_F(BridgePlatformTest, OpenUrlOpensOnlyRealText)
{
    std::vector<std::string> opened;
    // The handler holds a reference to the local list, so it must be cleared before the test
    // returns.
    Application::SetOpenUrlHandler([&](const std::string& url) { opened.push_back(url); });
    ExternBridge::_iosOpenURL(std::nullopt);
    ExternBridge::_iosOpenURL("");
    EXPECT_TRUE(opened.empty());
    ExternBridge::_iosOpenURL("https://example.com/help?topic=1");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/help?topic=1"}));
    Application::SetOpenUrlHandler(nullptr);
}

// The desktop handler gets the location as its one argument, never through a shell, and is reaped.
TEST_F(BridgePlatformTest, OpenUrlStartsTheDesktopHandlerWithTheUrlAsOneArgument)
{
    auto dir = TempDir();
    auto record = dir / "args.txt";
    {
        // The inner block closes the script before it is run; Linux refuses to execute a file
        // still open for writing.
        std::ofstream script(dir / "xdg-open");
        // The argument count goes first, then each argument on its own line. Writing to ".tmp" and
        // renaming means that once the record exists it is complete.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record.string() << ".tmp'\nmv '"
               << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    ::chmod((dir / "xdg-open").c_str(), 0755);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);

    // A shell would split this at the space, ";" and "&" and run the "touch"; a directly passed
    // argument keeps every character.
    const std::string url = "https://example.com/a b?x=$(touch " + (dir / "pwned").string() + ");y=`id`&z=1";
    ExternBridge::_iosOpenURL(url);
    ::setenv("PATH", oldPath.c_str(), 1);

    // Wait until the handler has run and no child of ours is left, not even one that ended unreaped.
    bool done = false;
    for (int i = 0; i < 500 && !done; ++i) {
        siginfo_t info{};
        // WNOWAIT only looks, so the test does not reap the child itself. The call fails with
        // ECHILD once no child remains, running or ended; 500 rounds of 10 ms bound the wait to
        // about five seconds.
        int rc = waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
        done = std::filesystem::exists(record) && rc < 0 && errno == ECHILD;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(done) << "the handler ran and was reaped";
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

}  // namespace
}  // namespace korel::test
