// The demo as scripts/demo runs it, with the echo server beside the player: the logic module's round trip in the
// log, and the clip on its quad in the MainScene screenshot.
#include "EchoServer.h"
#include "support/EngineTest.h"
#include "support/PlayerRun.h"

#include <korel/assets/Image.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace korel::test {
namespace {

// Sets an environment variable for the scope, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class DemoRunTest : public EngineTest {};

TEST_F(DemoRunTest, MainSceneRoundTripsWithTheServerAndShowsTheClip)
{
    EchoServer server;
    ASSERT_TRUE(server.running());
    ScopedEnv echo("KOREL_DEMO_ECHO", "127.0.0.1:" + std::to_string(server.port()));
    // The render device's driver threads trip the leak checker's tracer at exit (as in the render suites).
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ScopedEnv noLeakCheck("ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "detect_leaks=0");

    auto dir = TempDir();
    auto shot = dir / "main.png";
    auto logFile = dir / "log.txt";
    // --frames bounds a run that never reaches MainScene, so it fails rather than waits for the test limit.
    PlayerResult r = RunPlayer("--persistent " + (dir / "persistent").string() + " --log " + logFile.string() +
                               " --frame-time 0.0166667 --until-scene MainScene --then-frames 60 --frames 3000 --screenshot 150:" +
                               shot.string());
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream in(logFile);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_THAT(log.str(), ::testing::HasSubstr("[NativeDemo] connected to 127.0.0.1:" + std::to_string(server.port())));
    EXPECT_THAT(log.str(), ::testing::HasSubstr("[NativeDemo] keys exchanged"));
    EXPECT_THAT(log.str(), ::testing::HasSubstr("[NativeDemo] echo decrypted: 'hello from MainScene'"));
    EXPECT_THAT(log.str(), ::testing::Not(::testing::HasSubstr("error\t")));

    // Across the quad's colour bars: saturated colours of several hues, where the backdrop alone is a dull brown.
    auto image = ReadImageFile(shot.string());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 2400);
    std::set<int> hues;
    int saturated = 0;
    for (int x = 680; x <= 930; x += 10) {
        const uint8_t* p = &image->rgba[(size_t(190) * size_t(image->width) + size_t(x)) * 4];
        int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
        if (hi - lo < 100) continue;
        ++saturated;
        hues.insert((p[0] > 128 ? 4 : 0) | (p[1] > 128 ? 2 : 0) | (p[2] > 128 ? 1 : 0));
    }
    EXPECT_GE(saturated, 15);
    EXPECT_GE(hues.size(), 4u);
}

}  // namespace
}  // namespace korel::test
