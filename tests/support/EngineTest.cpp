/*
 * Brackets each test with SetUp, which installs a clock of 1/60 s a frame and starts the log
 * capture, and TearDown, which reports whatever Engine::Shutdown returns as a test failure.
 */
#include "support/EngineTest.h"

#include <unistd.h>

namespace korel::test {

void EngineTest::SetUp()
{
    Log::SetConsole(std::getenv("KOREL_TEST_LOG") != nullptr);
    clock = std::make_shared<VirtualClock>(1.0 / 60.0);
    Time::SetClock(clock);
    log = std::make_unique<LogCapture>();
}

void EngineTest::TearDown()
{
    std::vector<std::string> leftovers = Engine::Shutdown();
    for (const std::string& left : leftovers) ADD_FAILURE() << "the test left behind " << left;
    log.reset();
    if (!m_temp.empty()) {
        std::error_code ec;
        // The error_code overload does not throw when the folder cannot be deleted.
        std::filesystem::remove_all(m_temp, ec);
    }
}

void EngineTest::RunFrames(int n)
{
    for (int i = 0; i < n; ++i) Engine::RunFrame();
}

std::filesystem::path EngineTest::TempDir()
{
    if (m_temp.empty()) {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two runs of the same test at once in separate folders.
        m_temp = std::filesystem::path(KOREL_TEST_BUILD_DIR) / "test-tmp" /
                 (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(getpid()));
        std::filesystem::remove_all(m_temp);
        std::filesystem::create_directories(m_temp);
    }
    return m_temp;
}

}  // namespace korel::test
