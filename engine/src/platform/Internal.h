#pragma once
// The platform service's side of the frame loop and of the Java bridge, for the engine's own sources.
#include <string>

namespace korel::detail {
// Applies a pending resize at a frame boundary. True when the size changed.
bool ApplyPendingResolution();

// What ends or restarts the app process (see AppProcess).
void ScheduleAppRestart();
void KillApp();
void RecordJavaCall(const std::string& className, const std::string& member);
}  // namespace korel::detail
