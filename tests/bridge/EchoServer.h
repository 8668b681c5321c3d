#pragma once
#include "server/ServerProcess.h"

#include <gtest/gtest.h>

namespace korel::test {

// The demo's echo server for one test, started on 127.0.0.1 with a free port; a failure to start fails the test.
class EchoServer : public demo_echo::ServerProcess {
public:
    EchoServer() : ServerProcess(KOREL_ECHO_SERVER)
    {
        if (!running()) ADD_FAILURE() << error();
    }
};

// A UDP port on 127.0.0.1 that nothing listens on (free when asked).
int UnusedUdpPort();

}  // namespace korel::test
