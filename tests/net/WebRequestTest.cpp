/*
 * Exercises web requests end to end against a loopback HTTP server, local files, a refused port
 * and a throwaway TLS server, and checks the result, response code, body, error text and any file
 * left behind. Tests that send a request themselves then run frames until it is done, because an
 * outcome only shows at a frame. The active request count shows whether a finished, disposed or
 * abandoned request was really let go, whether its owner was a handle, a routine or the engine
 * itself at shutdown.
 */
#include "NetFixture.h"

#include "net/TestAccess.h"

#include <korel/core/GameObject.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace net_test;

namespace {

// An empty component: StartRoutine needs an owner, and destroying that owner's object is how a
// test abandons the routine.
struct Waiter : Component {};

}  // namespace

TEST_F(WebRequestTest, HttpOutcomes)
{
    LoopbackServer server;
    // errorPart is a fragment that the error text must contain; left empty, it means that there
    // must be no error text at all.
    struct Case {
        std::string path;
        WebRequestResult result;
        long code;
        std::string body;
        std::string errorPart;
    };
    // A redirect has to be invisible to the caller: "/moved" ends with code 200 and the same body
    // as "/hello". An error status still delivers its page, so "/missing" gives both ProtocolError
    // and the text "no such thing".
    const Case cases[] = {
        {"/hello", WebRequestResult::Success, 200, "hello", ""},
        {"/empty", WebRequestResult::Success, 200, "", ""},
        {"/moved", WebRequestResult::Success, 200, "hello", ""},
        {"/missing", WebRequestResult::ProtocolError, 404, "no such thing", "404"},
        {"/broken", WebRequestResult::ProtocolError, 500, "oops", "500"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        WebRequest r = Fetch(server.Url(c.path));
        EXPECT_EQ(r.result(), c.result);
        EXPECT_EQ(r.responseCode(), c.code);
        EXPECT_EQ(r.text(), c.body);
        // The empty case needs its own check: find("") matches at position 0 of any string, so the
        // search below would accept an unexpected error.
        if (c.errorPart.empty())
            EXPECT_EQ(r.error(), "");
        else
            EXPECT_NE(r.error().find(c.errorPart), std::string::npos) << r.error();
    }
}

TEST_F(WebRequestTest, RefusedConnectionIsAConnectionError)
{
    // A port that was free a moment ago and on which nothing listens.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the system to pick a free one at bind.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    // Reads back which port the system chose, in network byte order.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);
    WebRequest r = Fetch("http://127.0.0.1:" + std::to_string(port) + "/x");
    EXPECT_EQ(r.result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(r.error().empty());
}

TEST_F(WebRequestTest, LocalLocations)
{
    std::string plain = WriteFile("a file.bytes", "local bytes");
    struct Case {
        std::string url;
        WebRequestResult result;
        std::string body;
    };
    // A folder and a scheme that cannot be read fail just like an absent file: ConnectionError
    // with an empty body.
    const Case cases[] = {
        {plain, WebRequestResult::Success, "local bytes"},
        {"file://" + plain, WebRequestResult::Success, "local bytes"},
        {net::FileUrl(plain), WebRequestResult::Success, "local bytes"},
        {(TempDir() / "absent.bytes").string(), WebRequestResult::ConnectionError, ""},
        {"file://" + (TempDir() / "absent.bytes").string(), WebRequestResult::ConnectionError, ""},
        {TempDir().string(), WebRequestResult::ConnectionError, ""},
        {"jar:file:///x.apk!/assets/a", WebRequestResult::ConnectionError, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        WebRequest r = Fetch(c.url);
        EXPECT_EQ(r.result(), c.result);
        EXPECT_EQ(r.text(), c.body);
        // Ties the two together in both directions: a success carries no error text, and a failure
        // must carry some.
        EXPECT_EQ(r.error().empty(), c.result == WebRequestResult::Success) << r.error();
    }
}

TEST_F(WebRequestTest, DownloadsStraightIntoAFile)
{
    LoopbackServer server;
    fs::path target = TempDir() / "big.bin";
    WebRequest r = WebRequest::GetToFile(server.Url("/big"), target.string());
    (void)r.Send();
    RunUntilDone(r);
    EXPECT_EQ(r.result(), WebRequestResult::Success);
    EXPECT_TRUE(r.data().empty());  // never held in memory
    EXPECT_EQ(r.downloadedBytes(), LoopbackServer::BigBody().size());
    EXPECT_EQ(Slurp(target), LoopbackServer::BigBody());

    // An error page never becomes the file; an empty body leaves an empty one.
    fs::path notFound = TempDir() / "nf.bin";
    WebRequest nf = WebRequest::GetToFile(server.Url("/missing"), notFound.string());
    (void)nf.Send();
    RunUntilDone(nf);
    EXPECT_EQ(nf.result(), WebRequestResult::ProtocolError);
    // The target must not exist at all; an empty file left behind would look like the successful
    // empty download below.
    EXPECT_FALSE(fs::exists(notFound));

    fs::path empty = TempDir() / "empty.bin";
    WebRequest e = WebRequest::GetToFile(server.Url("/empty"), empty.string());
    (void)e.Send();
    RunUntilDone(e);
    EXPECT_EQ(e.result(), WebRequestResult::Success);
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_EQ(fs::file_size(empty), 0u);

    // A local file copied; a target in a missing folder fails as data processing.
    std::string src = WriteFile("src.txt", "copy me");
    fs::path copy = TempDir() / "copy.txt";
    WebRequest c = WebRequest::GetToFile(src, copy.string());
    (void)c.Send();
    RunUntilDone(c);
    EXPECT_EQ(c.result(), WebRequestResult::Success);
    EXPECT_EQ(Slurp(copy), "copy me");

    // Nothing creates the folder "no", so the server answers but the target cannot be opened. That
    // is told apart from a connection failure.
    WebRequest bad = WebRequest::GetToFile(server.Url("/hello"), (TempDir() / "no" / "dir.txt").string());
    (void)bad.Send();
    RunUntilDone(bad);
    EXPECT_EQ(bad.result(), WebRequestResult::DataProcessingError);
    EXPECT_FALSE(bad.error().empty());
}

// A target that is a twin (a hard link) of another file gets a file of its own: the other name keeps its bytes.
TEST_F(WebRequestTest, ADownloadIntoATwinLeavesTheOtherNameAsItWas)
{
    LoopbackServer server;
    const std::string local = WriteFile("local.txt", "local bytes");
    struct Case {
        const char* name;
        std::string url, content;
    } cases[] = {
        {"from a server", server.Url("/hello"), "hello"},
        {"an empty body", server.Url("/empty"), ""},
        {"a local file", local, "local bytes"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path other = TempDir() / "installed.korel3d", target = TempDir() / "launch.korel3d";
        // From the second round on, the target is left over from the round before, and
        // create_hard_link fails when the new name already exists. In the first round there is
        // nothing to remove, which is no error.
        fs::remove(target);
        WriteFile("installed.korel3d", "installed archive");
        fs::create_hard_link(other, target);
        WebRequest r = WebRequest::GetToFile(c.url, target.string());
        (void)r.Send();
        RunUntilDone(r);
        ASSERT_EQ(r.result(), WebRequestResult::Success) << r.error();
        EXPECT_EQ(Slurp(target), c.content);
        // Writing through the shared file would show here: the first case would turn these bytes
        // into "hello", and the empty body would leave nothing.
        EXPECT_EQ(Slurp(other), "installed archive");
        // The count was 2 right after the link was made. Back at 1, the target name no longer
        // refers to this file.
        EXPECT_EQ(fs::hard_link_count(other), 1u);
    }
}

TEST_F(WebRequestTest, RoutineAwaitsAndAbandonedRoutineReleases)
{
    LoopbackServer server;
    auto* go = GameObject::Create("w");
    auto* w = go->AddComponent<Waiter>();
    std::string got;
    int frameAtStart = Time::frameCount();
    int frameAtEnd = -1;
    // The lambda captures nothing, because the closure is a temporary that is gone while the
    // routine is still suspended. The URL is passed by value and so lives in the coroutine; the
    // references point to locals of the test, which outlive it.
    w->StartRoutine([](std::string url, std::string& out, int& end) -> Routine {
        WebRequest r = WebRequest::Get(url);
        co_await r.Send();
        out = r.text();
        end = Time::frameCount();
    }(server.Url("/hello"), got, frameAtEnd));
    // frameAtEnd stays -1 until the routine finishes. The bound of 5000 rounds, each at least a
    // millisecond long, turns a routine that never resumes into a failure instead of a hang.
    for (int i = 0; i < 5000 && frameAtEnd < 0; ++i) {
        RunFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, "hello");
    EXPECT_GT(frameAtEnd, frameAtStart);  // resumed on a later frame
    // The request was a local of the routine, so it went when the routine returned.
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);

    bool resumed = false;
    w->StartRoutine([](std::string url, bool& resumed) -> Routine {
        WebRequest r = WebRequest::Get(url);
        co_await r.Send();
        resumed = true;
    }(server.Url("/slow"), resumed));
    RunFrames(3);
    // Shows that the request is really in flight; otherwise the zero after the Destroy would prove
    // nothing.
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 1u);
    // Ends the suspended routine together with its owner. The request it holds is released without
    // the code after co_await running, so resumed stays false.
    Destroy(go);
    RunFrames(2);
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);
    EXPECT_FALSE(resumed);
}

TEST_F(WebRequestTest, DisposeAndEmptyHandle)
{
    WebRequest none;
    EXPECT_FALSE(none.valid());
    EXPECT_FALSE(none.isDone());
    // An empty handle reads as InProgress but never as done, so a loop that waits for isDone on
    // one would not end.
    EXPECT_EQ(none.result(), WebRequestResult::InProgress);
    std::string f = WriteFile("x.txt", "x");
    WebRequest r = WebRequest::Get(f);
    (void)r.Send();
    // Disposed before any frame has run, so the local file has not been delivered yet. The frames
    // that follow must cope with a request that is gone.
    r.Dispose();
    EXPECT_FALSE(r.valid());
    RunFrames(3);
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);
}

// Certificates are verified: a server whose certificate nobody trusts is refused.
TEST_F(WebRequestTest, UntrustedCertificateIsRefused)
{
    fs::path dir = TempDir();
    std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + key +
                      "' -out '" + cert + "' > /dev/null 2>&1";
    // A missing or failing openssl command skips the test, as there is then no certificate to
    // refuse.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no openssl command to make a certificate";
    httplib::SSLServer server(cert.c_str(), key.c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    // Binding before the thread starts makes the port known here; the thread then only has to
    // accept connections.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WebRequest r = Fetch("https://127.0.0.1:" + std::to_string(port) + "/hello");
    server.stop();
    // Joined before the checks, since leaving the test with a joinable std::thread would end the
    // whole process.
    thread.join();
    EXPECT_EQ(r.result(), WebRequestResult::ConnectionError);
    EXPECT_TRUE(r.data().empty());
    // The wording matters: a server that could not be reached would also give ConnectionError with
    // no data.
    EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

// A request still in flight when the engine shuts down was left behind: it is named, released, and its waiter
// goes on.
TEST_F(WebRequestTest, ARequestLeftInFlightIsNamedAtShutdown)
{
    LoopbackServer server;
    WebRequest remote = WebRequest::Get(server.Url("/slow"));
    // Kept so that the test can ask after the shutdown whether a routine waiting on it would go
    // on.
    WaitCondition wait = remote.Send();
    WebRequest local = WebRequest::Get(WriteFile("local.txt", "x"));
    (void)local.Send();
    // Both requests count: the remote one has no answer yet, and the local one has had no frame in
    // which to be read.
    EXPECT_EQ(Engine::Shutdown(), std::vector<std::string>{"2 web request(s) still in flight"});
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);
    EXPECT_TRUE(wait.condition());
    // The first call released what it named, so a second one has nothing left to report.
    EXPECT_TRUE(Engine::Shutdown().empty());
}
