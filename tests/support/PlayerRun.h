#pragma once
// Runs the built player program, as the README's commands do, and collects what it printed.
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace korel::test {

struct PlayerResult {
    int code;  // the exit code, or -1 when the player did not exit normally
    std::string output;
};

inline PlayerResult RunPlayer(const std::string& args)
{
    std::string cmd = std::string(KOREL_TEST_BUILD_DIR) + "/player/korel-player " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {-1, "could not start the player"};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace korel::test
