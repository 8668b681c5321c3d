#pragma once
// The web request suite's loopback server and fixture.
#include "support/EngineTest.h"
#include "support/LoopbackHttpServer.h"

#include <korel/net/WebRequest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace net_test {

using namespace korel;
namespace fs = std::filesystem;
using namespace korel::test;  // the loopback servers of support/

// The loopback server with this suite's routes.
class LoopbackServer : public test::LoopbackHttpServer {
public:
    LoopbackServer() : LoopbackHttpServer(AddRoutes) {}
    static std::string BigBody()
    {
        std::string s(3 * 1024 * 1024 + 17, '\0');
        for (size_t i = 0; i < s.size(); ++i) s[i] = char((i * 131) % 251);
        return s;
    }

private:
    static void AddRoutes(LoopbackHttpServer& s)
    {
        s.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        s.server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        s.server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(BigBody(), "application/octet-stream");
        });
        s.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        s.server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        s.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        s.server.Get("/slow", [&s](const httplib::Request&, httplib::Response& res) {
            while (!s.stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content("late", "text/plain");
        });
    }
};

class WebRequestTest : public test::EngineTest {
protected:
    // Frames until the request is done; the server runs on real time, so frames are paced a little.
    void RunUntilDone(const WebRequest& r)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!r.isDone() && std::chrono::steady_clock::now() < end) {
            RunFrames(1);
            if (!r.isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(r.isDone()) << r.url();
    }
    WebRequest Fetch(const std::string& url)
    {
        WebRequest r = WebRequest::Get(url);
        (void)r.Send();
        RunUntilDone(r);
        return r;
    }
    std::string WriteFile(const std::string& name, const std::string& content)
    {
        fs::path p = TempDir() / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    static std::string Slurp(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace net_test
