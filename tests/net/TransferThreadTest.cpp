// Remote transfers go on while the main thread is busy, and what they did shows at the main thread's next frame.
#include "NetFixture.h"
#include "support/RawHttpServer.h"

#include "net/TestAccess.h"

#include <korel/core/GameObject.h>
#include <korel/platform/Digest.h>

using namespace net_test;
using namespace std::chrono_literals;

namespace {

// A frame that takes long: the game is busy in its update.
struct BusyUpdate : Component {
    std::chrono::milliseconds busy{150};
    void Update() override { std::this_thread::sleep_for(busy); }
};

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7919) % 253);
    return s;
}

class TransferThread : public WebRequestTest {
protected:
    void SetUp() override
    {
        WebRequestTest::SetUp();
        GameObject::Create("busy")->AddComponent<BusyUpdate>();
    }
    static WebRequest Sent(WebRequest r)
    {
        (void)r.Send();
        return r;
    }
};

}  // namespace

// Transfers go on while no frame runs, and show at the next frame: a download, a body into memory, an error page.
TEST_F(TransferThread, FinishedAndFailedWhileTheMainThreadIsBusy)
{
    const std::string body = Pattern(16u << 20);
    RawHttpServer server([&](RawConnection& c) {
        if (c.path == "/missing") {
            if (c.SendHead(9, "404 Not Found")) c.Send("not found");
        } else if (c.SendHead((long long)body.size())) {
            c.Send(body);
        }
    });
    fs::path target = TempDir() / "big.bin";
    WebRequest file = Sent(WebRequest::GetToFile(server.Url("/big"), target.string()));
    WebRequest memory = Sent(WebRequest::Get(server.Url("/big")));
    WebRequest missing = Sent(WebRequest::Get(server.Url("/missing")));

    // The whole file arrives with no frame run at all, and the engine sees none of it between frames.
    auto end = std::chrono::steady_clock::now() + 20s;
    std::error_code ec;
    while (fs::file_size(target, ec) != body.size() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(fs::file_size(target, ec), body.size());
    std::this_thread::sleep_for(500ms);  // ample for the thread to see the end of the body
    EXPECT_FALSE(memory.isDone() || file.isDone() || missing.isDone());
    EXPECT_EQ(file.downloadedBytes(), 0u);

    RunFrames(1);
    EXPECT_TRUE(file.isDone());
    EXPECT_EQ(file.result(), WebRequestResult::Success);
    EXPECT_EQ(file.downloadedBytes(), body.size());
    EXPECT_TRUE(file.data().empty());
    EXPECT_TRUE(Slurp(target) == body);

    RunUntilDone(memory);
    RunUntilDone(missing);
    EXPECT_EQ(memory.result(), WebRequestResult::Success);
    EXPECT_TRUE(memory.data() == std::vector<uint8_t>(body.begin(), body.end()));
    EXPECT_EQ(memory.downloadedBytes(), body.size());
    EXPECT_EQ(missing.result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(missing.responseCode(), 404);
    EXPECT_EQ(missing.error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);
}

// The server breaks off in the middle of a body.
TEST_F(TransferThread, AnErrorMidStreamFailsTheRequest)
{
    const std::string part = Pattern(256 << 10);
    RawHttpServer server([&](RawConnection& c) {
        if (c.path == "/dropped") {
            if (c.SendHead(4 * (long long)part.size())) c.Send(part);  // then the connection closes
        } else if (c.path == "/bad-chunk") {
            if (c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") && c.Send("10\r\n0123456789abcdef\r\n"))
                c.Send("zz\r\nthis is no chunk\r\n");
            c.Sleep(2000ms);
        }
    });
    struct Case {
        std::string path, error;
    };
    const Case cases[] = {
        {"/dropped", "transfer closed with 786432 bytes remaining to read"},
        {"/bad-chunk", "Illegal or missing hexadecimal sequence in chunked-encoding"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        fs::path target = TempDir() / "partial.bin";
        WebRequest r = Sent(WebRequest::GetToFile(server.Url(c.path), target.string()));
        RunUntilDone(r);
        EXPECT_EQ(r.result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(r.error(), c.error);
        WebRequest m = Sent(WebRequest::Get(server.Url(c.path)));
        RunUntilDone(m);
        EXPECT_EQ(m.result(), WebRequestResult::ConnectionError);
    }
}

// A download into a file asked to digest what it writes answers the MD5 of the whole file, and only once the
// transfer succeeded: never for a partial body, an error page, a body in memory or a local file.
TEST_F(TransferThread, TheWrittenFileIsDigestedAsItArrives)
{
    const std::string body = Pattern(16u << 20);
    const std::string odd = Pattern((16u << 20) + 4321);  // hashed in blocks: a part-filled one at the end
    const std::string part = Pattern(256 << 10);
    RawHttpServer server([&](RawConnection& c) {
        if (c.path == "/body") {
            if (c.SendHead((long long)body.size())) c.Send(body);
        } else if (c.path == "/odd") {
            if (c.SendHead((long long)odd.size())) c.Send(odd);
        } else if (c.path == "/small") {
            if (c.SendHead(5)) c.Send("small");
        } else if (c.path == "/empty") {
            c.SendHead(0);
        } else if (c.path == "/missing") {
            if (c.SendHead(9, "404 Not Found")) c.Send("not found");
        } else if (c.path == "/dropped") {
            if (c.SendHead(4 * (long long)part.size())) c.Send(part);
        } else if (c.path == "/bad-chunk") {
            if (c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") && c.Send("10\r\n0123456789abcdef\r\n"))
                c.Send("zz\r\nthis is no chunk\r\n");
            c.Sleep(2000ms);
        }
    });
    auto md5 = [](const std::string& s) {
        Md5 m;
        m.Update(s.data(), s.size());
        return Md5::ToHex(m.Final());
    };
    const std::string local = WriteFile("local.bin", "local bytes");
    struct Case {
        const char* name;
        std::string url;
        bool intoFile, digest;
        uint64_t expectedSize;
        WebRequestResult result;
        std::string md5;
    };
    const Case cases[] = {
        {"finished", server.Url("/body"), true, true, 0, WebRequestResult::Success, md5(body)},
        {"not whole blocks", server.Url("/odd"), true, true, 0, WebRequestResult::Success, md5(odd)},
        {"smaller than a block", server.Url("/small"), true, true, 0, WebRequestResult::Success, md5("small")},
        {"empty body", server.Url("/empty"), true, true, 0, WebRequestResult::Success, md5("")},
        {"not asked", server.Url("/small"), true, false, 0, WebRequestResult::Success, ""},
        {"into memory", server.Url("/small"), false, true, 0, WebRequestResult::Success, ""},
        {"local file", local, true, true, 0, WebRequestResult::Success, ""},
        {"error page", server.Url("/missing"), true, true, 0, WebRequestResult::ProtocolError, ""},
        {"past its expected size", server.Url("/body"), true, true, 1u << 20, WebRequestResult::DataProcessingError, ""},
        {"connection dropped", server.Url("/dropped"), true, true, 0, WebRequestResult::ConnectionError, ""},
        {"broken chunk", server.Url("/bad-chunk"), true, true, 0, WebRequestResult::ConnectionError, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path target = TempDir() / "digested.bin";
        WriteFile("digested.bin", "an earlier, longer download of other bytes");
        WebRequest r = c.intoFile ? WebRequest::GetToFile(c.url, target.string()) : WebRequest::Get(c.url);
        if (c.expectedSize) r.SetExpectedSize(c.expectedSize);
        if (c.digest) r.DigestWrittenFile();
        (void)r.Send();
        RunUntilDone(r);
        EXPECT_EQ(r.result(), c.result) << r.error();
        EXPECT_EQ(r.writtenFileMd5(), c.md5);
        if (!c.md5.empty()) { EXPECT_EQ(md5(Slurp(target)), c.md5); }  // the file as it stands, not what it held before
    }
}

// Released after its transfer ended but before the frame that would have shown it; and abandoned with its routine.
TEST_F(TransferThread, AbandonedWhileTheMainThreadIsBusy)
{
    std::atomic<bool> closedByPeer{false};
    RawHttpServer server([&](RawConnection& c) {
        if (c.path == "/quick") {
            if (c.SendHead(5)) c.Send("quick");
        } else if (c.SendHead(1 << 20) && c.Send(Pattern(64 << 10))) {
            closedByPeer = c.PeerClosedWithin(5000ms);  // then silent: only a release ends the connection
        }
    });
    fs::path target = TempDir() / "quick.bin";
    {
        WebRequest r = Sent(WebRequest::GetToFile(server.Url("/quick"), target.string()));
        std::this_thread::sleep_for(200ms);  // done on the transfer thread by now
        EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 1u);
    }
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);
    RunFrames(2);
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);

    auto* go = GameObject::Create("waiter");
    auto* waiter = go->AddComponent<BusyUpdate>();
    bool resumed = false;
    waiter->StartRoutine([](std::string url, bool& resumed) -> Routine {
        WebRequest r = WebRequest::Get(url);
        co_await r.Send();
        resumed = true;
    }(server.Url("/endless"), resumed));
    auto connected = std::chrono::steady_clock::now() + 10s;
    while (server.Requests().size() < 2 && std::chrono::steady_clock::now() < connected) RunFrames(1);
    ASSERT_EQ(server.Requests().size(), 2u);
    RunFrames(1);
    Destroy(go);
    RunFrames(2);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);
    auto end = std::chrono::steady_clock::now() + 3s;
    while (!closedByPeer && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(closedByPeer);
}

// Released while its thread is writing the body: nothing is written after the release, and the connection goes.
TEST_F(TransferThread, ReleasedWhileItsTransferThreadIsWriting)
{
    std::atomic<bool> closedByPeer{false};
    const std::string piece = Pattern(64 << 10);
    RawHttpServer server([&](RawConnection& c) {
        if (!c.SendHead(-1)) return;
        while (c.Send(piece)) {
        }
        closedByPeer = true;
    });
    for (bool intoFile : {true, false}) {
        SCOPED_TRACE(intoFile ? "into a file" : "into memory");
        closedByPeer = false;
        fs::path target = TempDir() / "endless.bin";
        WebRequest r = intoFile ? WebRequest::GetToFile(server.Url("/endless"), target.string())
                                : WebRequest::Get(server.Url("/endless"));
        r.DigestWrittenFile();  // the release also ends the digest that the thread is feeding
        (void)r.Send();
        auto end = std::chrono::steady_clock::now() + 10s;
        while (r.downloadedBytes() < (8u << 20) && std::chrono::steady_clock::now() < end) RunFrames(1);
        ASSERT_GE(r.downloadedBytes(), 8u << 20);
        r.Dispose();
        const auto sizeAtRelease = intoFile ? fs::file_size(target) : 0;
        end = std::chrono::steady_clock::now() + 5s;
        while (!closedByPeer && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(closedByPeer);
        std::this_thread::sleep_for(50ms);
        if (intoFile) {
            EXPECT_EQ(fs::file_size(target), sizeAtRelease);
        }
        EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);
    }
}

// A frame loop that draws back to back waits between frames for a transfer to end, and no longer than that.
TEST_F(TransferThread, WaitingForTransfersEndsWithTheFirstOne)
{
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
    std::atomic<bool> answer{false};
    RawHttpServer server([&](RawConnection& c) {
        if (c.path == "/silent") {
            c.PeerClosedWithin(10000ms);
        } else {
            while (!answer && c.Sleep(5ms)) {
            }
            if (c.SendHead(5)) c.Send("later");
        }
    });

    auto t0 = Clock::now();
    net::WaitForTransfers(30);
    EXPECT_LT(seconds(t0), 5.0) << "nothing in flight: no wait";

    WebRequest silent = Sent(WebRequest::Get(server.Url("/silent")));
    t0 = Clock::now();
    net::WaitForTransfers(0.3);
    EXPECT_GE(seconds(t0), 0.29) << "a transfer in flight and none ended: the whole bound";
    EXPECT_FALSE(silent.isDone());

    WebRequest later = Sent(WebRequest::Get(server.Url("/later")));
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        answer = true;
    });
    t0 = Clock::now();
    net::WaitForTransfers(30);
    release.join();
    EXPECT_LT(seconds(t0), 15.0) << "returns once a transfer ends";
    RunFrames(1);
    EXPECT_TRUE(later.isDone());
    EXPECT_EQ(later.text(), "later");

    silent.Dispose();
    EXPECT_EQ(net::TestAccess::ActiveRequestCount(), 0u);
    t0 = Clock::now();
    net::WaitForTransfers(30);
    EXPECT_LT(seconds(t0), 5.0) << "the one left was released";
}

// Progress moves at frame boundaries only.
TEST_F(TransferThread, ProgressShowsAtTheNextFrame)
{
    RawHttpServer server([](RawConnection& c) {
        if (!c.SendHead(1 << 20)) return;
        while (c.Send(std::string(4096, 'p')) && c.Sleep(10ms)) {
        }
    });
    WebRequest r = Sent(WebRequest::Get(server.Url("/trickle")));
    auto end = std::chrono::steady_clock::now() + 10s;
    while (r.downloadedBytes() == 0 && std::chrono::steady_clock::now() < end) RunFrames(1);
    const uint64_t seen = r.downloadedBytes();
    ASSERT_GT(seen, 0u);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(r.downloadedBytes(), seen);
    RunFrames(1);
    EXPECT_GT(r.downloadedBytes(), seen);
    EXPECT_FALSE(r.isDone());
}

// Local files stay on the frame clock: the same number of frames every run, whatever the machine.
TEST_F(TransferThread, LocalFilesAreReadInSlicesPerFrame)
{
    auto* busy = GameObject::Find("busy")->GetComponent<BusyUpdate>();
    busy->busy = 0ms;
    const std::string content = Pattern((16u << 20) + 1);
    const std::string path = WriteFile("local.bin", content);
    WebRequest r = Sent(WebRequest::Get(path));
    std::vector<uint64_t> progress;
    while (!r.isDone() && progress.size() < 10) {
        RunFrames(1);
        progress.push_back(r.downloadedBytes());
    }
    EXPECT_EQ(progress, (std::vector<uint64_t>{8u << 20, 16u << 20, (16u << 20) + 1}));
    EXPECT_TRUE(r.text() == content);
}
