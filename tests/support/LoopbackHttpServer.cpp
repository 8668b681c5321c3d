/*
 * Counts requests in a handler that runs before routing and answers Unhandled, so paths without a
 * route count too. The constructor adds the routes, binds, starts the listening thread and returns
 * once the server runs; the destructor stops it and joins. The mutex guards the counts against the
 * server's threads.
 */
#include "support/LoopbackHttpServer.h"

#include <chrono>

namespace korel::test {

LoopbackHttpServer::LoopbackHttpServer(const std::function<void(LoopbackHttpServer&)>& routes)
{
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_hits[req.path];
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_keep_alive_max_count(1);  // no idle connection holds up the server's stop
    if (routes) routes(*this);
    // Bound before the thread starts, so `port` is set when the constructor returns.
    port = server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping = true;
    server.stop();
    m_thread.join();
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    if (!path.empty() && path[0] != '/') url += '/';
    return url + path;
}

int LoopbackHttpServer::Hits(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hits[path];
}

int LoopbackHttpServer::TotalHits()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (auto& [p, c] : m_hits) n += c;
    return n;
}

}  // namespace korel::test
