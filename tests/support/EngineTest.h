#pragma once
#include <gtest/gtest.h>
#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/time/Time.h>

#include <filesystem>
#include <memory>
#include <string>

namespace korel::test {

// A fresh engine on a virtual clock for every test, with the console quiet and the log captured. The engine is
// reset after each test (Engine::Shutdown), so the next one starts as in a fresh process; a test that leaves
// routines, frame hooks or overlay drawers behind fails.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void RunFrames(int n);
    // A fresh folder under the build's temporary space, removed after the test.
    std::filesystem::path TempDir();

    std::shared_ptr<VirtualClock> clock;
    std::unique_ptr<LogCapture> log;

private:
    std::filesystem::path m_temp;
};

}  // namespace korel::test
