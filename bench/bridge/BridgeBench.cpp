// The bridge beside its references, in the same run: a bound call beside the same entry called through a plain
// function pointer; the "cryptopp" library's encryption beside Crypto++ called directly; a round trip with the
// echo server through the bridge beside the same exchange on ENet and the channel code directly. "ratio" is the
// bridge's time over the reference's.
#include <benchmark/benchmark.h>

#include "EchoProtocol.h"
#include "HelpAssemble/ExternBridge/ExternBridge.h"
#include "cryptopp/Session.h"
#include "server/ServerProcess.h"

#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/platform/NativeLibrary.h>

#include <cryptopp/osrng.h>
#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
using Crypt = ExternBridge::Crypt;

// Each benchmark calls this first: the bindings and NativeLibrary need the plugin folder set
// before the first entry is looked up, and console logging is turned off so that no log output
// falls inside a timed span.
void UsePlugins()
{
    korel::Log::SetConsole(false);
    korel::Application::SetNativePluginsPath(KOREL_DEMO_PACKAGE "/Plugins");
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Takes two summed times in seconds and divides them by the calls made: iterations times
// `perIteration`. `scale` turns seconds into `unit`. For example, 0.02 s over 10 iterations of
// 2000 calls is 20000 calls, which gives 1000 ns each with a scale of 1e9.
void Report(benchmark::State& state, double bridge, double reference, double perIteration, const char* unit, double scale)
{
    const double n = double(state.iterations()) * perIteration;
    state.counters[std::string("bridge_") + unit] = bridge / n * scale;
    state.counters[std::string("reference_") + unit] = reference / n * scale;
    state.counters["ratio"] = reference > 0 ? bridge / reference : 0;
}

// Batches of calls, bridged and direct in turn, so that both see the same machine.
template <class Bridged, class Direct>
void Alternate(benchmark::State& state, Bridged bridged, Direct direct)
{
    // One call is too short to time alone, so three clock reads are spread over 4000 calls.
    constexpr int kBatch = 2000;
    double b = 0, d = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) bridged();
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) direct();
        auto t2 = Clock::now();
        // Google Benchmark's own time for an iteration covers both halves, so the two sums are
        // kept apart here and shown only through the counters.
        b += Seconds(t0, t1);
        d += Seconds(t1, t2);
    }
    Report(state, b, d, kBatch, "ns", 1e9);
}

void BM_BoundCallNoArguments(benchmark::State& state)
{
    UsePlugins();
    using Fn = void* (*)();
    // The cast must match the exported function's real signature, since nothing checks it.
    Fn entry = reinterpret_cast<Fn>(korel::NativeLibrary::GetExport("enet", "GetStatistic"));
    ExternBridge::GetStatistic();  // resolves the binding's entry
    Alternate(
        state, [] { benchmark::DoNotOptimize(ExternBridge::GetStatistic()); },
        [entry] {
            // Passing the pointer through DoNotOptimize hides its value from the compiler, which
            // must then make a true indirect call each time.
            Fn f = entry;
            benchmark::DoNotOptimize(f);
            benchmark::DoNotOptimize(f());
        });
}
BENCHMARK(BM_BoundCallNoArguments);

// Bytes and integers: "Send" to a connection that does not exist returns at once.
void BM_BoundCallBytes(benchmark::State& state)
{
    UsePlugins();
    using Fn = int32_t (*)(uint8_t*, int32_t, uint32_t);
    Fn entry = reinterpret_cast<Fn>(korel::NativeLibrary::GetExport("enet", "Send"));
    Bytes buffer(64, 1);
    // A first call before the timing, so that resolving the entry is not charged to the batches.
    ExternBridge::Send(&buffer, 64, 0xFFFFFFu);
    Alternate(
        state, [&] { benchmark::DoNotOptimize(ExternBridge::Send(&buffer, 64, 0xFFFFFFu)); },
        [&, entry] {
            Fn f = entry;
            benchmark::DoNotOptimize(f);
            benchmark::DoNotOptimize(f(buffer.data(), 64, 0xFFFFFFu));
        });
}
BENCHMARK(BM_BoundCallBytes);

// The library's streams on a pair of contexts beside a Crypto++ AES-CTR stream, over buffers of range(0) bytes.
void CryptThroughput(benchmark::State& state, bool encrypt)
{
    UsePlugins();
    // Contexts 0 and 1 stand for the two ends of a channel: each gives out its own 32-byte key and
    // is then initialised with the other's, so k1 goes to context 0 and k0 to context 1.
    Crypt::Crypt_Initlib(0);
    Crypt::Crypt_Initlib(1);
    Bytes k0(32), k1(32);
    Crypt::Crypt_GetKey(&k0, 32, 0, 0);
    Crypt::Crypt_GetKey(&k1, 32, 0, 1);
    Crypt::Crypt_InitAES(&k1, 32, 0);
    Crypt::Crypt_InitAES(&k0, 32, 1);

    CryptoPP::AutoSeededRandomPool rng;
    // The 32-byte key selects AES-256. CTR applies the same operation in both directions, so this
    // one encryption object is the reference for decryption too.
    uint8_t key[32], iv[16] = {};
    rng.GenerateBlock(key, sizeof key);
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption reference;
    reference.SetKeyWithIV(key, sizeof key, iv, sizeof iv);

    const size_t n = size_t(state.range(0));
    // Decryption is timed on the same 0x5A bytes as encryption; only the speed counts, and nothing
    // compares the output.
    Bytes in(n, 0x5A), out(n);
    double b = 0, d = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (encrypt)
            Crypt::Crypt_Encrypt(&in, &out, int32_t(n), 0);
        else
            Crypt::Crypt_Decrypt(&in, &out, int32_t(n), 1);
        auto t1 = Clock::now();
        reference.ProcessData(out.data(), in.data(), n);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(out.data());
        b += Seconds(t0, t1);
        d += Seconds(t1, t2);
    }
    const double bytes = double(n) * double(state.iterations());
    // Rates are in millions of bytes per second: 1500 bytes a million times in 0.5 s is 3000. The
    // ratio below divides times, not rates, so a value above 1 means that the bridge is slower.
    state.counters["bridge_MBps"] = bytes / b / 1e6;
    state.counters["reference_MBps"] = bytes / d / 1e6;
    state.counters["ratio"] = b / d;
    Crypt::Crypt_ReleaseAll();
}
void BM_Encrypt(benchmark::State& state) { CryptThroughput(state, true); }
void BM_Decrypt(benchmark::State& state) { CryptThroughput(state, false); }
BENCHMARK(BM_Encrypt)->Arg(64)->Arg(1500)->Arg(64 << 10);
BENCHMARK(BM_Decrypt)->Arg(64)->Arg(1500)->Arg(64 << 10);

// The bridged client's callbacks: plain functions, so their state is static.
struct BridgedInbox {
    bool connected = false;
    Bytes last;
    // Cleared before a request is sent and set by OnReceived, so that a wait ends on a new message
    // and not on the one already in `last`.
    bool got = false;
} s_inbox;
void OnConnected(uint32_t) { s_inbox.connected = true; }
void OnReceived(void* buff, int32_t len, uint32_t, uint32_t)
{
    auto* p = static_cast<const uint8_t*>(buff);
    s_inbox.last.assign(p, p + len);
    s_inbox.got = true;
}

// Builds the wire form that both clients send: one kind byte, then the payload, so a 32-byte key
// makes 33 bytes. With n zero, `data` is not touched and may be null.
Bytes Message(uint8_t kind, const uint8_t* data, size_t n)
{
    Bytes m(n + 1);
    m[0] = kind;
    if (n) std::memcpy(m.data() + 1, data, n);
    return m;
}

// Calls `poll` until it answers true or five seconds pass. There is no sleep between calls,
// because a sleep would be added to the measured round trip; `poll` itself must service the
// network.
template <class Poll>
bool Wait(Poll poll)
{
    auto end = Clock::now() + std::chrono::seconds(5);
    while (!poll())
        if (Clock::now() > end) return false;
    return true;
}

// A direct ENet client with its own channel end, speaking the same messages.
struct DirectClient {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    demo_crypt::Session session;
    Bytes last;

    // Connects, sends the public key and waits for the server's, then agrees on the session. The
    // reply must be 33 bytes, a kind byte and a 32-byte key. Send and the session's ciphers are
    // usable only after this has returned true.
    bool Start(int port)
    {
        host = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = enet_uint16(port);
        peer = host ? enet_host_connect(host, &a, 1, 0) : nullptr;
        if (!peer || !Receive(true)) return false;
        Bytes hello = Message(demo_echo::kKeyMessage, session.publicKey(), 32);
        Send(hello);
        return Receive(false) && last.size() == 33 && session.Agree(last.data() + 1);
    }
    // ENet copies the bytes into the packet, so `m` may be a temporary. The flush sends the packet
    // now instead of at the next service call.
    void Send(const Bytes& m)
    {
        enet_peer_send(peer, 0, enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
    // With `connect` true it waits for the connection event; otherwise it waits for the next
    // message, which is left in `last`.
    bool Receive(bool connect)
    {
        return Wait([&] {
            ENetEvent e;
            while (enet_host_service(host, &e, 0) > 0) {
                if (e.type == ENET_EVENT_TYPE_CONNECT && connect) return true;
                if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    last.assign(e.packet->data, e.packet->data + e.packet->dataLength);
                    // A received packet belongs to the receiver, so it is freed once its bytes are
                    // copied.
                    enet_packet_destroy(e.packet);
                    if (!connect) return true;
                }
            }
            return false;
        });
    }
    ~DirectClient()
    {
        // The peer lives inside the host, so the disconnect notice must go out before the host is
        // destroyed.
        if (peer) enet_peer_disconnect_now(peer, 0);
        if (host) enet_host_destroy(host);
    }
};

void BM_LoopbackRoundTrip(benchmark::State& state)
{
    UsePlugins();
    demo_echo::ServerProcess server(KOREL_ECHO_SERVER);
    if (!server.running()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    // Through the bridge.
    ExternBridge::enet_initialize();
    Crypt::Crypt_Initlib(0);
    // The inbox is static and could still hold flags from an earlier run.
    s_inbox = {};
    uint32_t cid = ExternBridge::Initialize("127.0.0.1", server.port(), &OnConnected, nullptr, nullptr, &OnReceived,
                                            nullptr, nullptr);
    bool ready = cid && Wait([] { ExternBridge::Run(); return s_inbox.connected; });
    Bytes key(32);
    Crypt::Crypt_GetKey(&key, 32, 0, 0);
    Bytes hello = Message(demo_echo::kKeyMessage, key.data(), 32);
    ExternBridge::Send(&hello, int32_t(hello.size()), cid);
    ready = ready && Wait([] { ExternBridge::Run(); return s_inbox.got; });
    // Drops the kind byte; an empty inbox gives an empty key instead of an iterator past the end.
    Bytes peerKey(s_inbox.last.begin() + (s_inbox.last.empty() ? 0 : 1), s_inbox.last.end());
    ready = ready && Crypt::Crypt_InitAES(&peerKey, int32_t(peerKey.size()), 0) == 0;
    // Directly.
    DirectClient direct;
    if (!ready || !direct.Start(server.port())) {
        state.SkipWithError("no connection to the echo server");
        ExternBridge::ShutDown(cid);
        return;
    }

    Bytes plain(64, 0x42), cipher(64), back(64);
    double b = 0, d = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Crypt::Crypt_Encrypt(&plain, &cipher, 64, 0);
        Bytes m = Message(demo_echo::kDataMessage, cipher.data(), 64);
        // Must come before the send: cleared afterwards, it could wipe out the flag of a reply
        // that had already arrived.
        s_inbox.got = false;
        ExternBridge::Send(&m, int32_t(m.size()), cid);
        Wait([] { ExternBridge::Run(); return s_inbox.got; });
        Bytes echo(s_inbox.last.begin() + 1, s_inbox.last.end());
        Crypt::Crypt_Decrypt(&echo, &back, int32_t(echo.size()), 0);
        auto t1 = Clock::now();
        direct.session.Encrypt(plain.data(), cipher.data(), 64);
        direct.Send(Message(demo_echo::kDataMessage, cipher.data(), 64));
        direct.Receive(false);
        direct.session.Decrypt(direct.last.data() + 1, back.data(), direct.last.size() - 1);
        auto t2 = Clock::now();
        b += Seconds(t0, t1);
        d += Seconds(t1, t2);
    }
    Report(state, b, d, 1, "us", 1e6);
    ExternBridge::ShutDown(cid);
    Crypt::Crypt_ReleaseAll();
}
// A fixed count makes the library run the function once, without trial runs that would each start
// a server and repeat both handshakes.
BENCHMARK(BM_LoopbackRoundTrip)->Iterations(2000);

}  // namespace
