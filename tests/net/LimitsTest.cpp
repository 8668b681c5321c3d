// Bounds on a remote transfer: connecting, progress, the size of a body; and the bytes kept as served.
#include <korel/core/TextCase.h>

#include "NetFixture.h"
#include "support/RawHttpServer.h"

using namespace net_test;
using namespace std::chrono_literals;

namespace {

class Limits : public WebRequestTest {
protected:
    void SetUp() override
    {
        WebRequestTest::SetUp();
        Application::SetSettings({{"webRequestConnectTimeout", 0.5}, {"webRequestStallTimeout", 1}});
    }
    static double SecondsSince(std::chrono::steady_clock::time_point t)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }
};

// Serves `body` with a length unless `withLength` is false (then the close ends it).
void Serve(RawConnection& c, const std::string& body, bool withLength = true)
{
    if (c.SendHead(withLength ? (long long)body.size() : -1)) c.Send(body);
}

std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + i % 26);
    return s;
}

}  // namespace

TEST_F(Limits, ConnectingAndStallingAreBoundedButATransferIsNot)
{
    RawHttpServer server([](RawConnection& c) {
        if (c.path == "/silent") {
            c.Hold();  // accepted, and never a byte
        } else if (c.path == "/trickle") {
            if (!c.SendHead(1000)) return;
            while (c.Send("x") && c.Sleep(1000ms)) {
            }
        } else if (c.path == "/slow-but-steady") {
            // 2.5 s in all, longer than either bound, but never idle for long.
            if (!c.SendHead(50 * 2048)) return;
            for (int i = 0; i < 50 && c.Send(std::string(2048, 's')) && c.Sleep(50ms); ++i) {
            }
        }
    });
    UnansweredPort unanswered;
    struct Case {
        std::string url;
        WebRequestResult result;
        std::string error;
    };
    const Case cases[] = {
        {unanswered.Url("/x"), WebRequestResult::ConnectionError,
         "Connect timed out: no connection within 0.5 s (settings member \"webRequestConnectTimeout\")"},
        {server.Url("/silent"), WebRequestResult::ConnectionError,
         "Transfer stalled: less than 1024 bytes a second for 1 s (settings member \"webRequestStallTimeout\")"},
        {server.Url("/trickle"), WebRequestResult::ConnectionError,
         "Transfer stalled: less than 1024 bytes a second for 1 s (settings member \"webRequestStallTimeout\")"},
        {server.Url("/slow-but-steady"), WebRequestResult::Success, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto t0 = std::chrono::steady_clock::now();
        WebRequest r = Fetch(c.url);
        EXPECT_EQ(r.result(), c.result);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_LT(SecondsSince(t0), 10.0);
    }
}

TEST_F(Limits, BadSettingsAreNamedAndTheDefaultsKept)
{
    Application::SetSettings({{"webRequestConnectTimeout", "soon"}, {"webRequestStallTimeout", -1},
                              {"webRequestMaxMemoryBytes", 0}});
    RawHttpServer server([](RawConnection& c) { Serve(c, "fine"); });
    WebRequest r = Fetch(server.Url("/a"));
    EXPECT_EQ(r.text(), "fine");
    for (const char* key : {"webRequestConnectTimeout", "webRequestStallTimeout", "webRequestMaxMemoryBytes"})
        EXPECT_TRUE(log->ContainsPart(std::string("web requests: the settings member \"") + key + "\" must be a positive number"))
            << key;
}

TEST_F(Limits, ABodyInMemoryHasACeiling)
{
    Application::SetSettings({{"webRequestMaxMemoryBytes", 1000}});
    const std::string big = Bytes(5000);
    RawHttpServer server([&](RawConnection& c) {
        if (c.path == "/exact")
            Serve(c, Bytes(1000));
        else
            Serve(c, big, c.path == "/with-length");
    });
    const std::string tooLarge = "Response larger than the limit of 1000 bytes for a body in memory (settings member "
                                 "\"webRequestMaxMemoryBytes\")";
    struct Case {
        std::string path;
        WebRequestResult result;
        std::string error;
    };
    const Case cases[] = {
        {"/with-length", WebRequestResult::DataProcessingError, tooLarge},  // refused from its length
        {"/without-length", WebRequestResult::DataProcessingError, tooLarge},  // stopped as it passes the ceiling
        {"/exact", WebRequestResult::Success, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        WebRequest r = Fetch(server.Url(c.path));
        EXPECT_EQ(r.result(), c.result);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_LE(r.data().size(), 1000u);
        if (c.path == "/with-length") {
            EXPECT_EQ(r.downloadedBytes(), 0u);
        }
    }

    // A download into a file is not held in memory, so the ceiling does not bound it.
    fs::path target = TempDir() / "big.bin";
    WebRequest file = WebRequest::GetToFile(server.Url("/without-length"), target.string());
    (void)file.Send();
    RunUntilDone(file);
    EXPECT_EQ(file.result(), WebRequestResult::Success);
    EXPECT_EQ(Slurp(target), big);
}

TEST_F(Limits, ADownloadStopsOnceItPassesItsExpectedSize)
{
    const std::string big = Bytes(1 << 20);
    RawHttpServer server([&](RawConnection& c) {
        if (c.path == "/small")
            Serve(c, big.substr(0, 500));
        else if (c.path == "/exact")
            Serve(c, big.substr(0, 1000));
        else
            Serve(c, big, c.path == "/with-length");
    });
    const std::string local = WriteFile("local.bin", big);
    const std::string tooLarge = "Response larger than its expected size of 1000 bytes";
    struct Case {
        std::string url;
        WebRequestResult result;
        std::string error;
    };
    const Case cases[] = {
        {server.Url("/with-length"), WebRequestResult::DataProcessingError, tooLarge},
        {server.Url("/without-length"), WebRequestResult::DataProcessingError, tooLarge},
        {local, WebRequestResult::DataProcessingError, tooLarge},
        {server.Url("/exact"), WebRequestResult::Success, ""},
        {server.Url("/small"), WebRequestResult::Success, ""},  // smaller is the digest's to judge
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        fs::path target = TempDir() / ("out" + std::to_string(n++));
        WebRequest r = WebRequest::GetToFile(c.url, target.string());
        r.SetExpectedSize(1000);
        (void)r.Send();
        RunUntilDone(r);
        EXPECT_EQ(r.result(), c.result);
        EXPECT_EQ(r.error(), c.error);
        std::error_code ec;
        EXPECT_LE(fs::exists(target) ? fs::file_size(target) : 0, 1000u);  // nothing past the expected size is kept
    }
}

// No Accept-Encoding goes out, and a body the server encoded anyway arrives exactly as it was sent.
TEST_F(Limits, BytesAreKeptAsServed)
{
    const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\x2c\x56\x28\x4e\x2d\x2a"
                              "\x4b\x4d\x01\x00\xe1\xc9\x2d\xc5\x10\x00\x00\x00",
                              36);  // "hello, as served"
    RawHttpServer server([&](RawConnection& c) {
        if (c.SendHead((long long)gzipped.size(), "200 OK", "Content-Encoding: gzip\r\n")) c.Send(gzipped);
    });
    WebRequest memory = Fetch(server.Url("/patch.json"));
    EXPECT_EQ(memory.result(), WebRequestResult::Success);
    EXPECT_EQ(memory.text(), gzipped);

    fs::path target = TempDir() / "file.bin";
    WebRequest file = WebRequest::GetToFile(server.Url("/file.bin"), target.string());
    (void)file.Send();
    RunUntilDone(file);
    EXPECT_EQ(Slurp(target), gzipped);

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (auto& head : requests) {
        std::string lower = korel::AsciiToLower(head);
        EXPECT_EQ(lower.find("accept-encoding"), std::string::npos) << head;
        EXPECT_EQ(head.rfind("GET ", 0), 0u) << head;
    }
}
