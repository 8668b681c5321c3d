/*
 * Keeps one shared set of frame times that the static getters hand out. BeginTimeFrame takes a
 * single clock reading and derives both deltas and both running times from it, so what the getters
 * return holds until the next frame. Real time since startup is instead read from the clock on
 * each call, and fixed time moves only by whole steps.
 */
#include <korel/Engine.h>
#include <korel/time/Time.h>

#include <algorithm>
#include <chrono>

#include "time/Internal.h"

namespace korel {

namespace {
struct TimeState {
    std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    double start = 0;
    double frameStart = 0;
    bool anyFrame = false;
    float time = 0, unscaledTime = 0, delta = 0, unscaledDelta = 0;
    float timeScale = 1, fixedDelta = 0.02f, fixedTime = 0;
    int frameCount = 0;
};
TimeState& T()
{
    static TimeState s = [] {
        TimeState t;
        t.start = t.clock->Now();
        return t;
    }();
    return s;
}
}  // namespace

double RealClock::Now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

float Time::realtimeSinceStartup() { return float(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() { return T().clock->Now() - T().start; }
float Time::time() { return T().time; }
float Time::unscaledTime() { return T().unscaledTime; }
float Time::deltaTime() { return T().delta; }
float Time::unscaledDeltaTime() { return T().unscaledDelta; }
float Time::timeScale() { return T().timeScale; }
void Time::SetTimeScale(float scale) { T().timeScale = std::max(0.0f, scale); }
float Time::fixedDeltaTime() { return T().fixedDelta; }
void Time::SetFixedDeltaTime(float step) { T().fixedDelta = std::max(0.0001f, step); }
float Time::fixedTime() { return T().fixedTime; }
int Time::frameCount() { return T().frameCount; }
float Time::maximumDeltaTime() { return 1.0f / 3.0f; }

void Time::SetClock(std::shared_ptr<Clock> clock)
{
    auto& t = T();
    t.clock = clock ? std::move(clock) : std::make_shared<RealClock>();
    // Two clocks need not share an origin, so both marks are taken again, and clearing anyFrame
    // makes the next delta 0 instead of a difference between clocks.
    t.start = t.clock->Now();
    t.frameStart = t.start;
    t.anyFrame = false;
}

void Time::Reset()
{
    // The installed clock is carried over the reset, since a new TimeState brings its own
    // RealClock.
    auto clock = T().clock;
    T() = TimeState();
    T().clock = clock;
    T().start = clock->Now();
    T().frameStart = T().start;
}

namespace detail {

Clock& CurrentClock() { return *T().clock; }

void BeginTimeFrame()
{
    auto& t = T();
    t.clock->BeginFrame();
    double now = t.clock->Now();
    t.unscaledDelta = t.anyFrame ? float(now - t.frameStart) : 0.0f;
    t.anyFrame = true;
    t.frameStart = now;
    t.unscaledTime = float(now - t.start);
    // The cap applies before the scale: a 2 s stall at timeScale 0.5 gives an unscaled delta of 2
    // but a delta of about 0.167.
    t.delta = std::min(t.unscaledDelta, Time::maximumDeltaTime()) * t.timeScale;
    t.time += t.delta;
    ++t.frameCount;
}

void AdvanceFixedTime() { T().fixedTime += T().fixedDelta; }

}  // namespace detail

namespace {
// Unlike Time::Reset, this goes back to a RealClock.
const EngineReset s_reset([] {
    T() = TimeState();
    T().start = T().clock->Now();
    T().frameStart = T().start;
});
}  // namespace

}  // namespace korel
