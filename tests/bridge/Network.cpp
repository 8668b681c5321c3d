// The demo's native libraries through the bridge: an encrypted round trip with the echo server, and the faults
// that each library must report rather than hide.
#include "EchoServer.h"
#include "support/EngineTest.h"

#include "EchoProtocol.h"
#include "HelpAssemble/ExternBridge/ExternBridge.h"
#include "cryptopp/Crypt.h"
#include "enet/Enet.h"

#include <korel/platform/Application.h>

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <thread>

namespace korel::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Crypt = ExternBridge::Crypt;

// What the libraries reported through the callbacks; plain functions can only reach static state.
struct Inbox {
    std::vector<uint32_t> connected;
    // Pairs of error code and connection id, in the order of the callback's parameters.
    std::vector<std::pair<int32_t, uint32_t>> failed, disconnected;
    std::vector<Bytes> received;
    std::vector<uint32_t> pings;
    int serviceLogs = 0;
    std::vector<std::string> enetLog, cryptLog;
    std::vector<int32_t> cryptErrors, inited;
};
// Shared by all the callbacks below, so SetUp and TearDown both empty it to keep one test's
// reports out of the next.
Inbox s_inbox;

void OnConnected(uint32_t cid) { s_inbox.connected.push_back(cid); }
void OnFailed(int32_t error, uint32_t cid) { s_inbox.failed.emplace_back(error, cid); }
void OnDisconnected(int32_t error, uint32_t cid) { s_inbox.disconnected.emplace_back(error, cid); }
void OnReceived(void* buff, int32_t len, uint32_t, uint32_t ping)
{
    auto* p = static_cast<const uint8_t*>(buff);
    // The bytes are copied, so tests can read them after the callback has returned, whatever
    // becomes of the buffer.
    s_inbox.received.emplace_back(p, p + len);
    s_inbox.pings.push_back(ping);
}
void OnServiceLog(int32_t, uint32_t, uint32_t) { ++s_inbox.serviceLogs; }
int32_t OnEnetLog(void* text)
{
    s_inbox.enetLog.emplace_back(static_cast<const char*>(text));
    return 0;
}
int32_t OnCryptLog(void* text)
{
    s_inbox.cryptLog.emplace_back(static_cast<const char*>(text));
    return 0;
}
int32_t OnCryptError(int32_t code)
{
    s_inbox.cryptErrors.push_back(code);
    return 0;
}
void OnInitOk(int32_t nettype) { s_inbox.inited.push_back(nettype); }

// Puts the kind in front of the payload as a single byte, so a 32-byte key travels as 33 bytes.
// Receivers in these tests strip that first byte before they use the rest.
Bytes Message(uint8_t kind, const Bytes& payload)
{
    Bytes m(payload.size() + 1);
    m[0] = kind;
    std::copy(payload.begin(), payload.end(), m.begin() + 1);
    return m;
}

class BridgeNetworkTest : public EngineTest {
protected:
    // The plugin path is set before the first bridge call, and the inbox is emptied before any
    // callback is registered.
    void SetUp() override
    {
        EngineTest::SetUp();
        Application::SetNativePluginsPath(KOREL_DEMO_PACKAGE "/Plugins");
        s_inbox = {};
        ASSERT_EQ(ExternBridge::enet_initialize(), 0);
        Crypt::Crypt_InitCb(&OnCryptLog, &OnCryptError, &OnInitOk);
    }
    // Connections are shut down while the network library is still initialised, and the contexts
    // are released before the callbacks are taken away. The inbox is cleared after the last bridge
    // call, so nothing reported during the clean-up stays in it.
    void TearDown() override
    {
        for (uint32_t cid : m_cids) ExternBridge::ShutDown(cid);
        Crypt::Crypt_ReleaseAll();
        Crypt::Crypt_InitCb(nullptr, nullptr, nullptr);
        ExternBridge::enet_deinitialize();
        s_inbox = {};
        EngineTest::TearDown();
    }
    // Returns 0 when the address is refused. Other ids are remembered, so that TearDown closes the
    // connection even if the test stops early.
    uint32_t Connect(const std::optional<std::string>& ip, int port)
    {
        uint32_t cid = ExternBridge::Initialize(ip, port, &OnConnected, &OnFailed, &OnDisconnected, &OnReceived,
                                                &OnServiceLog, &OnEnetLog);
        if (cid) m_cids.push_back(cid);
        return cid;
    }
    // Services the connections until `done` holds, for at most `seconds` of real time.
    bool RunUntil(const std::function<bool()>& done, double seconds = 20)
    {
        // A steady clock measures the limit, independent of engine time. The condition is tested
        // before the limit, so one that already holds returns true without servicing anything.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            EXPECT_GE(ExternBridge::Run(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Connects to the server and exchanges keys on `nettype`; the connection id.
    uint32_t ConnectEncrypted(const EchoServer& server, int32_t nettype)
    {
        // Meant for one connection per test: the wait below ends as soon as the inbox holds any
        // connected id, so an earlier connection would satisfy it at once.
        uint32_t cid = Connect("127.0.0.1", server.port());
        EXPECT_NE(cid, 0u);
        EXPECT_TRUE(RunUntil([&] { return !s_inbox.connected.empty(); })) << "connected";
        // The context must exist before it can give a key, and data can be encrypted only after
        // the peer's key has gone into Crypt_InitAES.
        EXPECT_EQ(Crypt::Crypt_Initlib(nettype), kCryptOk);
        Bytes key(32);
        EXPECT_EQ(Crypt::Crypt_GetKey(&key, 32, 0, nettype), kCryptOk);
        Bytes hello = Message(demo_echo::kKeyMessage, key);
        EXPECT_EQ(ExternBridge::Send(&hello, int32_t(hello.size()), cid), 0);
        EXPECT_TRUE(RunUntil([&] { return !s_inbox.received.empty(); })) << "the server's key";
        // The EXPECT checks do not stop the function, so a missing answer becomes an empty vector
        // here and the lines below stay within bounds.
        Bytes answer = s_inbox.received.empty() ? Bytes() : s_inbox.received.front();
        s_inbox.received.clear();
        // One kind byte and the server's 32-byte key.
        EXPECT_EQ(answer.size(), 33u);
        EXPECT_EQ(answer.empty() ? 0 : answer[0], demo_echo::kKeyMessage);
        Bytes peer(answer.begin() + (answer.empty() ? 0 : 1), answer.end());
        EXPECT_EQ(Crypt::Crypt_InitAES(&peer, int32_t(peer.size()), nettype), kCryptOk);
        return cid;
    }
    // Sends `plain` encrypted and returns the echo, decrypted.
    Bytes RoundTrip(uint32_t cid, int32_t nettype, const Bytes& plain)
    {
        // Encryption keeps the length, so the output needs no room for padding or a tag.
        Bytes cipher(plain.size());
        // The bridge takes a non-const pointer even for its input, hence the cast.
        EXPECT_EQ(Crypt::Crypt_Encrypt(const_cast<Bytes*>(&plain), &cipher, int32_t(plain.size()), nettype), kCryptOk);
        // A short text may encrypt to itself by chance, for one byte about once in 256 times. From
        // 16 bytes on that is too unlikely to matter.
        if (plain.size() >= 16) {
            EXPECT_NE(cipher, plain);
        }
        Bytes message = Message(demo_echo::kDataMessage, cipher);
        EXPECT_EQ(ExternBridge::Send(&message, int32_t(message.size()), cid), 0);
        // Emptied before the wait, so an older packet cannot be taken for the echo.
        s_inbox.received.clear();
        EXPECT_TRUE(RunUntil([&] { return !s_inbox.received.empty(); })) << "the echo";
        // An empty result makes the caller's comparison with its text fail, instead of reading a
        // packet that never came.
        if (s_inbox.received.empty() || s_inbox.received[0].empty()) return {};
        Bytes echo(s_inbox.received[0].begin() + 1, s_inbox.received[0].end());
        EXPECT_EQ(s_inbox.received[0][0], demo_echo::kDataMessage);
        Bytes back(echo.size());
        // The same context decrypts the answer. Sending and receiving have separate key streams,
        // so both advance packet by packet and round trips must stay in order.
        EXPECT_EQ(Crypt::Crypt_Decrypt(&echo, &back, int32_t(echo.size()), nettype), kCryptOk);
        return back;
    }

    // Connections that TearDown still has to shut down.
    std::vector<uint32_t> m_cids;
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST_F(BridgeNetworkTest, EncryptedRoundTripsWithTheEchoServer)
{
    EchoServer server;
    ASSERT_TRUE(server.running());
    uint32_t cid = ConnectEncrypted(server, 1);
    EXPECT_EQ(s_inbox.inited, (std::vector<int32_t>{1}));
    EXPECT_EQ(std::string(static_cast<const char*>(ExternBridge::GetHostAddress(cid))),
              "127.0.0.1:" + std::to_string(server.port()));
    // Several packets: each direction's stream goes on from one to the next.
    for (const char* text : {"hello through the bridge", "a second packet", "x", "and a third, in Chinese 你好"})
        EXPECT_EQ(RoundTrip(cid, 1, Text(text)), Text(text));
    EXPECT_GT(s_inbox.serviceLogs, 0);

    const auto* stat = static_cast<const EnetStatistic*>(ExternBridge::GetStatistic());
    // The key message and the four texts make five packets in each direction.
    EXPECT_GE(stat->packetsSent, 5u);
    EXPECT_GE(stat->packetsReceived, 5u);
    EXPECT_GE(stat->connections, 1u);
    EXPECT_TRUE(s_inbox.cryptErrors.empty());

    EXPECT_EQ(ExternBridge::ShutDown(cid), 0);
    // The id is already shut down, so TearDown must not do it again.
    m_cids.clear();
    EXPECT_EQ(ExternBridge::GetHostAddress(cid), nullptr);
    // After the shutdown the id is unknown: its address is null and a second shutdown returns -1.
    EXPECT_EQ(ExternBridge::ShutDown(cid), -1);
}

TEST_F(BridgeNetworkTest, APacketLargerThanAnyDatagramArrivesWhole)
{
    EchoServer server;
    ASSERT_TRUE(server.running());
    uint32_t cid = ConnectEncrypted(server, 2);
    // 307200 bytes, while a UDP datagram over IPv4 carries at most 65507, so the packet has to be
    // split and put together again.
    Bytes big(300 * 1024);
    // The first term repeats every 256 bytes; the second adds one after every 977, so that
    // misplaced pieces do not match. Byte 1000 is 31000 + 1, which is 25 modulo 256.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 31 + i / 977);
    EXPECT_EQ(RoundTrip(cid, 2, big), big);
    // A small packet afterwards shows that both ends moved their streams on by the same amount.
    EXPECT_EQ(RoundTrip(cid, 2, Text("after the large one")), Text("after the large one"));
}

TEST_F(BridgeNetworkTest, NothingListeningReportsAFailedConnection)
{
    const int port = UnusedUdpPort();
    ASSERT_GT(port, 0);
    uint32_t cid = Connect("127.0.0.1", port);
    // An id is given although nobody listens, since the connection is only begun here; the failure
    // comes later through the callback.
    ASSERT_NE(cid, 0u);
    Bytes data = Text("too early");
    // A known connection that is not yet up gives -3, unlike the -1 for an unknown id.
    EXPECT_EQ(ExternBridge::Send(&data, int32_t(data.size()), cid), -3);
    // Giving up on a silent peer can take longer than an ordinary exchange, hence 60 seconds
    // instead of the default 20.
    EXPECT_TRUE(RunUntil([&] { return !s_inbox.failed.empty(); }, 60));
    // Exactly one report, carrying the id that Connect returned. A connection that never came up
    // counts as failed, not as disconnected.
    EXPECT_EQ(s_inbox.failed, (std::vector<std::pair<int32_t, uint32_t>>{{-1, cid}}));
    EXPECT_TRUE(s_inbox.connected.empty());
    EXPECT_TRUE(s_inbox.disconnected.empty());
}

TEST_F(BridgeNetworkTest, BadAddressesAndIdsAreRefused)
{
    // Each refusal returns 0 and logs one line, in this order. 300 does not fit an address byte,
    // and 70000 is above the highest port, 65535.
    EXPECT_EQ(Connect(std::nullopt, 4000), 0u);
    EXPECT_EQ(Connect("300.1.2.3", 4000), 0u);
    EXPECT_EQ(Connect("127.0.0.1", 0), 0u);
    EXPECT_EQ(Connect("127.0.0.1", 70000), 0u);
    EXPECT_THAT(s_inbox.enetLog, ::testing::ElementsAre("enet: no address", "enet: bad address 300.1.2.3:4000",
                                                        "enet: bad address 127.0.0.1:0",
                                                        "enet: bad address 127.0.0.1:70000"));
    Bytes data = Text("x");
    EXPECT_EQ(ExternBridge::Send(&data, 1, 999999), -1);
    EXPECT_EQ(ExternBridge::ShutDown(999999), -1);
    EXPECT_EQ(ExternBridge::GetHostAddress(999999), nullptr);
}

// Two contexts of the library stand for the two ends of a channel.
class BridgeCryptTest : public BridgeNetworkTest {
protected:
    // Makes both contexts and takes both public keys before handing each end the other's key. The
    // ASSERT checks leave only this function, not the test that called it.
    void Pair(int32_t a, int32_t b)
    {
        ASSERT_EQ(Crypt::Crypt_Initlib(a), kCryptOk);
        ASSERT_EQ(Crypt::Crypt_Initlib(b), kCryptOk);
        Bytes ka(32), kb(32);
        ASSERT_EQ(Crypt::Crypt_GetKey(&ka, 32, 0, a), kCryptOk);
        ASSERT_EQ(Crypt::Crypt_GetKey(&kb, 40, 0, b), kCryptOk);
        ASSERT_NE(ka, kb);
        ASSERT_EQ(Crypt::Crypt_InitAES(&kb, 32, a), kCryptOk);
        ASSERT_EQ(Crypt::Crypt_InitAES(&ka, 32, b), kCryptOk);
    }
    static Bytes Encrypt(int32_t nettype, const Bytes& plain)
    {
        // The input is copied because the bridge wants a non-const pointer, while callers reuse
        // their texts.
        Bytes in = plain, out(plain.size());
        EXPECT_EQ(Crypt::Crypt_Encrypt(&in, &out, int32_t(in.size()), nettype), kCryptOk);
        return out;
    }
    static Bytes Decrypt(int32_t nettype, const Bytes& cipher)
    {
        Bytes in = cipher, out(cipher.size());
        EXPECT_EQ(Crypt::Crypt_Decrypt(&in, &out, int32_t(in.size()), nettype), kCryptOk);
        return out;
    }
};

TEST_F(BridgeCryptTest, StreamsRoundTripOnlyInOrderAndUnderTheirOwnKey)
{
    Pair(0, 1);
    Pair(2, 3);
    const Bytes p1 = Text("first packet of the stream"), p2 = Text("second packet of the stream");
    // The two directions never share a key stream.
    Bytes fromTwo = Encrypt(2, p1), fromThree = Encrypt(3, p1);
    // Equal text at the start of both streams would give equal bytes if the directions shared a
    // key stream.
    EXPECT_NE(fromTwo, fromThree);
    EXPECT_EQ(Decrypt(2, fromThree), p1);
    EXPECT_EQ(Decrypt(3, fromTwo), p1);
    // Both directions, in order.
    EXPECT_EQ(Decrypt(1, Encrypt(0, p1)), p1);
    EXPECT_EQ(Decrypt(0, Encrypt(1, p2)), p2);
    EXPECT_EQ(Decrypt(1, Encrypt(0, p2)), p2);

    // Out of counter order: the second packet decrypted first gives other bytes.
    Bytes c1 = Encrypt(0, p1), c2 = Encrypt(0, p2);
    // The receiver applies the key stream meant for the first packet to the second. Decrypt still
    // returns kCryptOk, as its helper checks, so a wrong order shows only in the bytes.
    EXPECT_NE(Decrypt(1, c2), p2);
    EXPECT_NE(Decrypt(1, c1), p1);

    // Under another session's key.
    Bytes c = Encrypt(2, p2);
    EXPECT_NE(Decrypt(1, c), p2);
    // The attempt through context 1 did not move the stream of context 3, which still decrypts the
    // packet.
    EXPECT_EQ(Decrypt(3, c), p2);
    EXPECT_TRUE(s_inbox.cryptErrors.empty());
}

TEST_F(BridgeCryptTest, NothingIsWrittenPastTheLength)
{
    Pair(4, 5);
    Bytes plain(16, 0x11), cipher(16, 0xEE);
    ASSERT_EQ(Crypt::Crypt_Encrypt(&plain, &cipher, 5, 4), kCryptOk);
    // With a length of 5 in a buffer of 16, the other 11 bytes must keep their fill value.
    EXPECT_EQ(Bytes(cipher.begin() + 5, cipher.end()), Bytes(11, 0xEE));
    Bytes back(16, 0xEE);
    ASSERT_EQ(Crypt::Crypt_Decrypt(&cipher, &back, 5, 5), kCryptOk);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 5), Bytes(5, 0x11));
    EXPECT_EQ(Bytes(back.begin() + 5, back.end()), Bytes(11, 0xEE));
    Bytes key(40, 0xEE);
    ASSERT_EQ(Crypt::Crypt_GetKey(&key, 40, 0, 4), kCryptOk);
    // A length above 32 is accepted, but the key itself is 32 bytes, so the last 8 of the 40 stay
    // as they were.
    EXPECT_EQ(Bytes(key.begin() + 32, key.end()), Bytes(8, 0xEE));
}

// One refused call: the text that names it in a failure, the call itself and the code it should
// return.
struct CryptFault {
    const char* what;
    std::function<int32_t()> call;
    int32_t code;
};

TEST_F(BridgeCryptTest, FaultsReturnTheirCodeAndReachTheCallbacks)
{
    ASSERT_EQ(Crypt::Crypt_Initlib(6), kCryptOk);  // a context without a key exchange
    // Static, so that the lambdas below can use the buffers without capturing them.
    static Bytes buf(64, 0), other(64, 0);
    const std::vector<CryptFault> faults = {
        {"unknown nettype to Initlib", [] { return Crypt::Crypt_Initlib(8); }, kCryptUnknownNettype},
        {"negative nettype", [] { return Crypt::Crypt_GetKey(&buf, 32, 0, -1); }, kCryptUnknownNettype},
        {"no context", [] { return Crypt::Crypt_GetKey(&buf, 32, 0, 7); }, kCryptNoContext},
        {"encrypt before the key exchange", [] { return Crypt::Crypt_Encrypt(&buf, &other, 4, 6); }, kCryptNoSession},
        {"decrypt before the key exchange", [] { return Crypt::Crypt_Decrypt(&buf, &other, 4, 6); }, kCryptNoSession},
        {"key buffer too small", [] { return Crypt::Crypt_GetKey(&buf, 31, 0, 6); }, kCryptBadArgument},
        {"unknown key option", [] { return Crypt::Crypt_GetKey(&buf, 32, 1, 6); }, kCryptBadArgument},
        {"null key buffer", [] { return Crypt::Crypt_GetKey(nullptr, 32, 0, 6); }, kCryptBadArgument},
        {"peer key of the wrong length", [] { return Crypt::Crypt_InitAES(&buf, 31, 6); }, kCryptBadArgument},
        {"null peer key", [] { return Crypt::Crypt_InitAES(nullptr, 32, 6); }, kCryptBadArgument},
        {"all-zero peer key", [] { return Crypt::Crypt_InitAES(&buf, 32, 6); }, kCryptBadPeerKey},
        {"negative length", [] { return Crypt::Crypt_Encrypt(&buf, &other, -1, 6); }, kCryptBadArgument},
        {"null output", [] { return Crypt::Crypt_Decrypt(&buf, nullptr, 4, 6); }, kCryptBadArgument},
    };
    // Context 6 has no session, yet a negative length or null output gives kCryptBadArgument, so
    // arguments are checked before the session. Nettype 7 is in range but was never initialised,
    // which is a different fault from 8 or -1.
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        // Emptied for every fault, so that the checks below prove one error and one log line per
        // call.
        s_inbox.cryptErrors.clear();
        s_inbox.cryptLog.clear();
        EXPECT_EQ(f.call(), f.code);
        EXPECT_EQ(s_inbox.cryptErrors, (std::vector<int32_t>{f.code}));
        ASSERT_EQ(s_inbox.cryptLog.size(), 1u);
        EXPECT_THAT(s_inbox.cryptLog[0], ::testing::StartsWith("cryptopp: Crypt_"));
    }
    EXPECT_EQ(other, Bytes(64, 0)) << "a refused call writes nothing";

    Crypt::Crypt_Release(6);
    // The arguments are valid, so the code can come only from the released context.
    EXPECT_EQ(Crypt::Crypt_GetKey(&buf, 32, 0, 6), kCryptNoContext);
}

}  // namespace
}  // namespace korel::test
