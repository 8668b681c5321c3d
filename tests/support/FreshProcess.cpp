/*
 * Runs the current test again in a child process of the same executable and reports the child's
 * outcome as its own. InFreshProcess returns true in the child, where an environment variable
 * names the running test; the parent spawns, waits, checks and returns false. A marker file shows
 * that the child reached this call, since a run whose filter matches no test can also exit with 0.
 */
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korel::test {

namespace {
constexpr const char* kEnv = "KOREL_FRESH_PROCESS_TEST";
constexpr const char* kMarkEnv = "KOREL_FRESH_PROCESS_MARK";  // the child empties this file: it did run the test
}

bool InFreshProcess()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (const char* running = std::getenv(kEnv); running && name == running) {
        if (const char* mark = std::getenv(kMarkEnv)) std::remove(mark);
        return true;
    }

    char mark[] = "/tmp/korel-fresh-XXXXXX";
    int fd = mkstemp(mark);
    if (fd < 0) {
        ADD_FAILURE() << "cannot make a marker file: " << std::strerror(errno);
        return false;
    }
    ::close(fd);

    std::string filter = "--gtest_filter=" + name;
    std::string env = std::string(kEnv) + "=" + name;
    std::string markEnv = std::string(kMarkEnv) + "=" + mark;
    std::vector<char*> envp;
    // Inherited copies of both variables are dropped, so the child sees one value for each; the
    // prefix is 20 characters long.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KOREL_FRESH_PROCESS_", 20) != 0) envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(markEnv.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data());
    if (rc != 0) {
        std::remove(mark);
        ADD_FAILURE() << "cannot start a process for " << name << ": " << std::strerror(rc);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " failed in its own process (status "
                                                                  << status << ")";
    // mkstemp created the file, so its absence means that the child took the branch above.
    bool ran = ::access(mark, F_OK) != 0;
    std::remove(mark);
    EXPECT_TRUE(ran) << name << " did not run in its own process";
    return false;
}

}  // namespace korel::test
