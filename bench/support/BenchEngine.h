#pragma once
// The engine as the benchmarks run it: headless, quiet, on a virtual clock, with the demo's resources.
#include <korel/Engine.h>
#include <korel/assets/Resources.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/time/Time.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace korel::bench {

// CPU time of the calling thread: the frame's own work, not the driver's threads.
inline double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline void StartEngine(int screenWidth, int screenHeight)
{
    setenv("EGL_PLATFORM", "surfaceless", 0);
    Log::SetConsole(false);
    Time::SetClock(std::make_shared<VirtualClock>(1.0 / 60.0));
    Time::Reset();
    Screen::Reset(screenWidth, screenHeight);
    Resources::SetFolder(std::string(KOREL_SOURCE_DIR) + "/demo/package/Data/Resources");
}

}  // namespace korel::bench
