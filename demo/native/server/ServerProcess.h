/*
 * Keeps an echo server running as a child process while the object lives. The constructor blocks
 * until the child prints its listening line into a pipe, and takes the port from it. A failed
 * start is not thrown: it leaves running() false and error() set. The destructor sends SIGTERM and
 * waits for the child to end.
 */
#pragma once
// Starts korel-echo-server on 127.0.0.1 with a free port and stops it when the object goes; for the tests and
// the benchmark.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace demo_echo {

class ServerProcess {
public:
    explicit ServerProcess(const std::string& program)
    {
        int out[2];
        if (pipe(out) != 0) {
            m_error = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe; after that copy it needs neither of the
        // original ends.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        std::string path = program;
        // Ends by itself should its starter be killed before stopping it.
        const char* argv[] = {path.c_str(), "--host", "127.0.0.1", "--port", "0", "--lifetime", "300", nullptr};
        int rc = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            // posix_spawn may leave the pid unspecified when it fails; 0 keeps the destructor from
            // signalling it.
            m_pid = 0;
            m_error = "cannot start " + program + ": " + std::strerror(rc);
            return;
        }
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        // The line may come in pieces, so reading goes on to the newline, with the 10 s limit
        // counted afresh for each piece. With the writing end closed above, read returns 0 if the
        // child ends first.
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char buf[128];
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, size_t(n));
        }
        ::close(out[0]);
        const std::string prefix = "listening 127.0.0.1:";
        if (line.rfind(prefix, 0) == 0) m_port = std::atoi(line.c_str() + prefix.size());
        // m_pid stays set, so a child that started but gave no usable line is still stopped by the
        // destructor.
        if (m_port <= 0) m_error = "the echo server did not start: '" + line + "'";
    }
    ~ServerProcess()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Reaps the child; a wait interrupted by a signal is simply started again.
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Tells that the start succeeded, not that the child is still alive.
    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    const std::string& error() const { return m_error; }

private:
    pid_t m_pid = 0;
    int m_port = 0;
    std::string m_error;
};

}  // namespace demo_echo
