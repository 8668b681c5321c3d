/*
 * Keeps the flags and the call log that describe how the app asked to end, filled by the Java
 * bridge and by Application::Restart and read back through AppProcess.
 */
#include <korel/Engine.h>
#include <korel/platform/AppProcess.h>

#include "platform/Internal.h"

namespace korel {

namespace {
struct ProcessState {
    bool restart = false;
    bool killed = false;
    std::vector<std::string> javaCalls;
};
ProcessState& P()
{
    static ProcessState s;
    return s;
}
const EngineReset s_reset([] { AppProcess::Reset(); });
}  // namespace

const std::vector<std::string>& AppProcess::javaCalls() { return P().javaCalls; }
bool AppProcess::restartScheduled() { return P().restart; }
bool AppProcess::killed() { return P().killed; }
void AppProcess::Reset() { P() = ProcessState(); }

void detail::RecordJavaCall(const std::string& className, const std::string& member)
{
    P().javaCalls.push_back(className + "." + member);
}

void detail::ScheduleAppRestart() { P().restart = true; }

// Marks the process as killed and asks the engine to quit with code 0. It returns to its caller,
// so code after the call still runs.
void detail::KillApp()
{
    P().killed = true;
    Engine::RequestQuit(0);
}

}  // namespace korel
