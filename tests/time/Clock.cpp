/*
 * Checks how frames move the engine's times, each test replacing the fixture's clock with one of a
 * coarser or rounder step. The first frame stands at time 0, so n frames cover n - 1 steps.
 */
#include "support/EngineTest.h"

#include <korel/time/Time.h>

using namespace korel;

namespace {

class Clock : public test::EngineTest {};

TEST_F(Clock, VirtualClockAdvancesByTheFrameTime)
{
    Time::SetClock(std::make_shared<VirtualClock>(0.25));
    RunFrames(1);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 0);
    RunFrames(4);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 1.0f);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 1.0f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.25f);
    EXPECT_EQ(Time::frameCount(), 5);
}

TEST_F(Clock, TimeScaleStopsScaledTimeButNotRealTime)
{
    Time::SetClock(std::make_shared<VirtualClock>(0.25));
    RunFrames(3);
    Time::SetTimeScale(0);
    RunFrames(4);
    // Scaled time stopped after 2 x 0.25 = 0.5 s; real time ran on for 6 x 0.25 = 1.5 s.
    EXPECT_FLOAT_EQ(Time::time(), 0.5f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.25f);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 1.5f);
    Time::SetTimeScale(2);
    RunFrames(1);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.5f);
}

TEST_F(Clock, FixedStepsCatchUpWithScaledTime)
{
    Time::SetClock(std::make_shared<VirtualClock>(0.05));
    Time::SetFixedDeltaTime(0.02f);
    RunFrames(3);  // 0.1 s of game time
    // Five fixed steps of 0.02 s fill the 0.1 s.
    EXPECT_NEAR(Time::fixedTime(), 0.1f, 1e-4);
}

TEST_F(Clock, ALongFrameIsCappedInScaledTime)
{
    Time::SetClock(std::make_shared<VirtualClock>(2.0));
    // The second frame is the first to see 2 s pass.
    RunFrames(2);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 2.0f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), Time::maximumDeltaTime());
}

}  // namespace
