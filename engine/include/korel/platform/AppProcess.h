#pragma once
#include <string>
#include <vector>

namespace korel {

// The app process as the Java bridge (or Application::Restart) ends or restarts it. The player acts on it after its
// frame loop.
class AppProcess {
public:
    // A restart of the app was asked for (its own launch intent with new-task and clear-task).
    static bool restartScheduled();
    // The process was ended from inside (killProcess of its own id); the frame loop has been asked to stop.
    static bool killed();
    static void Reset();
    // The bridge's calls and static field reads since the last Reset, as "class.member", in order.
    static const std::vector<std::string>& javaCalls();
};

}  // namespace korel
