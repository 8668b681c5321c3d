#pragma once
#include <string>

#include <sys/types.h>

namespace korel::test {

// The demo's echo server, started on 127.0.0.1 with a free port and stopped when this goes.
class EchoServer {
public:
    EchoServer();
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;
    bool running() const { return m_port > 0; }
    int port() const { return m_port; }

private:
    pid_t m_pid = 0;
    int m_port = 0;
};

// A UDP port on 127.0.0.1 that nothing listens on (free when asked).
int UnusedUdpPort();

}  // namespace korel::test
