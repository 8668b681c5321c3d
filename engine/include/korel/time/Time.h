#pragma once
#include <memory>

namespace korel {

// Source of real time in seconds. The virtual clock lets tests and reproducible runs control it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
    // Called by the frame loop at the start of every frame.
    virtual void BeginFrame() {}
};

class RealClock : public Clock {
public:
    double Now() const override;
};

// Advances by a fixed frame time at each frame start, and on request.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(double frameTime) : m_frameTime(frameTime) {}
    double Now() const override { return m_now; }
    void BeginFrame() override { if (m_started) m_now += m_frameTime; m_started = true; }
    void Advance(double seconds) { m_now += seconds; }
    double frameTime() const { return m_frameTime; }

private:
    double m_frameTime;
    double m_now = 0;
    bool m_started = false;
};

class Time {
public:
    // Real time since start-up, read live from the clock.
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    // Scaled time at the start of this frame, and its unscaled form.
    static float time();
    static float unscaledTime();
    static float deltaTime();
    static float unscaledDeltaTime();
    static float timeScale();
    static void SetTimeScale(float scale);
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float step);
    static float fixedTime();
    static int frameCount();
    // Largest scaled delta a single frame may take.
    static float maximumDeltaTime();

    // The clock time is read from (none: the real clock), for runs that must see the same frames every time.
    // Real time since start-up counts from this call, and the next frame has no delta. Engine::Shutdown goes back
    // to the real clock.
    static void SetClock(std::shared_ptr<Clock> clock);
    // Starts time over on the current clock: frame count, times and fixed time from zero, time scale and fixed
    // step at their defaults (as Engine::Shutdown does, which also goes back to the real clock).
    static void Reset();
};

}  // namespace korel
