#pragma once
// The loopback HTTP server of the tests (cpp-httplib), on its own thread for the life of a test. A suite gives it
// its routes (or a folder to serve) before it listens; it counts the requests for each path.
#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace korel::test {

class LoopbackHttpServer {
public:
    // `routes` adds handlers (and mount points) to `server` before it listens on a free port of 127.0.0.1.
    explicit LoopbackHttpServer(const std::function<void(LoopbackHttpServer&)>& routes = {});
    // Sets `stopping` first, so that a handler waiting on it lets the server stop.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>/<path>"; the path's leading slash is optional, an empty path gives the bare origin.
    std::string Url(const std::string& path = "/") const;
    int Hits(const std::string& path);
    int TotalHits();

    httplib::Server server;
    int port = 0;
    std::atomic<bool> stopping{false};

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, int> m_hits;
};

}  // namespace korel::test
