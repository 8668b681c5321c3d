/*
 * Runs client connections over ENet and reports their events through callbacks. Initialize gives
 * each connection its own one-peer host and files it in s_connections under a new id, which Send,
 * ShutDown and GetHostAddress look up. Run drains the waiting events; a connection that fails or
 * ends is marked over but stays in the map until ShutDown frees it. The map, the id counter and
 * the statistics have no lock, so the calls must share one thread.
 */
#include "Enet.h"

#include <enet/enet.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>

using ConnectSuccess = void (*)(uint32_t);
using ConnectFail = void (*)(int32_t, uint32_t);
using DisConnected = void (*)(int32_t, uint32_t);
using RecvBuf = void (*)(void*, int32_t, uint32_t, uint32_t);
using NativeLog = void (*)(int32_t, uint32_t, uint32_t);
using StrLog = int32_t (*)(void*);

namespace {

// A peer that acknowledges nothing for this long is lost; long enough for frames slowed by a busy machine.
constexpr enet_uint32 kTimeoutMs = 15000;

struct Connection {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool over = false;  // failed or disconnected: nothing more to service
    ConnectSuccess success;
    ConnectFail fail;
    DisConnected disc;
    RecvBuf recv;
    NativeLog logs;
    char address[32] = {};
};

std::map<uint32_t, std::unique_ptr<Connection>> s_connections;
uint32_t s_nextCid = 1;
EnetStatistic s_statistic = {};

void Say(StrLog log, const std::string& text)
{
    if (!log) return;
    std::string copy = text;
    log(copy.data());
}

void Close(Connection& c)
{
    // enet_peer_disconnect_now notifies the far end but raises no local event, so closing a
    // connection does not call disc. The peer lives inside the host, which is why both pointers
    // are cleared together.
    if (c.peer && !c.over) enet_peer_disconnect_now(c.peer, 0);
    if (c.host) enet_host_destroy(c.host);
    c.host = nullptr;
    c.peer = nullptr;
}

// ENet's own entry of this name. This library exports the same names, and a plain call from here would bind to
// them, so ENet's are looked up in ENet's own library (found through another of its functions).
template <class Fn>
Fn EnetEntry(const char* name)
{
    Dl_info info{};
    // enet_host_create is not defined in this library, so its address leads to ENet's own file.
    // RTLD_NOLOAD then only finds the loaded copy and does not load another.
    if (!dladdr(reinterpret_cast<void*>(&enet_host_create), &info) || !info.dli_fname) return nullptr;
    void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return nullptr;
    void* fn = dlsym(lib, name);
    dlclose(lib);  // only drops the reference taken above; ENet stays loaded as this library's dependency
    return reinterpret_cast<Fn>(fn);
}

}  // namespace

extern "C" {

int enet_initialize(void)
{
    static auto real = EnetEntry<int (*)()>("enet_initialize");
    // Finding this very function again would recurse without end, so that counts as not found.
    if (!real || real == &enet_initialize) return -1;
    return real();
}

void enet_deinitialize(void)
{
    static auto real = EnetEntry<void (*)()>("enet_deinitialize");
    if (real && real != &enet_deinitialize) real();
}

uint32_t Initialize(const char* ip, int32_t port, ConnectSuccess success, ConnectFail fail, DisConnected disc,
                    RecvBuf recv, NativeLog logs, StrLog ipLog)
{
    if (!ip) {
        Say(ipLog, "enet: no address");
        return 0;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, ip) != 0 || port <= 0 || port > 65535) {
        Say(ipLog, std::string("enet: bad address ") + ip + ":" + std::to_string(port));
        return 0;
    }
    address.port = enet_uint16(port);
    auto c = std::make_unique<Connection>();
    c->host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!c->host) {
        Say(ipLog, "enet: cannot create a client host");
        return 0;
    }
    c->peer = enet_host_connect(c->host, &address, 1, 0);
    if (!c->peer) {
        enet_host_destroy(c->host);
        Say(ipLog, "enet: cannot start connecting");
        return 0;
    }
    // 0 keeps ENet's default retry limit. The minimum is 15000 / 3 = 5000 ms: from then on ENet
    // may give up once that limit is reached, and at 15000 ms it gives up regardless.
    enet_peer_timeout(c->peer, 0, kTimeoutMs / 3, kTimeoutMs);
    c->success = success;
    c->fail = fail;
    c->disc = disc;
    c->recv = recv;
    c->logs = logs;
    char host[20] = {};
    enet_address_get_host_ip(&address, host, sizeof host);
    // The longest IPv4 text has 15 characters; with a colon and a five-digit port that makes 21
    // and a NUL, within the 32 bytes.
    std::snprintf(c->address, sizeof c->address, "%s:%d", host, int(port));
    const uint32_t cid = s_nextCid++;
    Say(ipLog, std::string("enet: connecting ") + std::to_string(cid) + " to " + c->address);
    s_connections.emplace(cid, std::move(c));
    ++s_statistic.connections;
    return cid;
}

int32_t Run()
{
    int32_t handled = 0;
    bool failed = false;
    std::vector<uint32_t> cids;
    // The ids are copied first because a callback may erase the connection a loop over the map
    // stands on. Connections added meanwhile wait for the next Run.
    for (auto& [cid, c] : s_connections) cids.push_back(cid);
    for (uint32_t cid : cids) {
        // A callback may shut a connection down: look it up again after every event.
        auto find = [cid]() -> Connection* {
            auto it = s_connections.find(cid);
            return it == s_connections.end() || it->second->over ? nullptr : it->second.get();
        };
        Connection* c = find();
        if (!c) continue;
        const enet_uint32 start = enet_time_get();
        ENetEvent event;
        int rc = 0;
        while ((c = find()) && (rc = enet_host_service(c->host, &event, 0)) > 0) {
            ++handled;
            switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                c->connected = true;
                if (c->success) c->success(cid);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                // Set before the callbacks, so that a Send from inside them gets -3 and a ShutDown
                // does not lower the connection count a second time.
                c->over = true;
                --s_statistic.connections;
                if (c->connected) {
                    if (c->disc) c->disc(int32_t(event.data), cid);
                } else if (c->fail) {
                    c->fail(-1, cid);
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                ENetPacket* packet = event.packet;
                ++s_statistic.packetsReceived;
                s_statistic.bytesReceived += uint32_t(packet->dataLength);
                s_statistic.roundTripTime = c->peer->roundTripTime;
                if (c->recv) c->recv(packet->data, int32_t(packet->dataLength), cid, c->peer->roundTripTime);
                // The callback may have freed c through ShutDown, so only the packet, which
                // belongs to this code once received, is touched here.
                enet_packet_destroy(packet);
                break;
            }
            default:
                break;
            }
        }
        if (rc < 0) failed = true;
        // A connection that ended or was shut down in this round gets no log. The time includes
        // what its callbacks took.
        if ((c = find()) && c->logs) c->logs(int32_t(enet_time_get() - start), c->peer->earliestTimeout, cid);
    }
    return failed ? -1 : handled;
}

int32_t Send(uint8_t* buff, int32_t len, uint32_t cid)
{
    auto it = s_connections.find(cid);
    if (it == s_connections.end()) return -1;
    if (!buff || len < 0) return -2;
    Connection& c = *it->second;
    // connected stays true after a disconnect, so over has to be tested as well.
    if (!c.connected || c.over) return -3;
    ENetPacket* packet = enet_packet_create(buff, size_t(len), ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return -4;
    // ENet owns the packet once it accepts it; a refused one is still ours to destroy.
    if (enet_peer_send(c.peer, 0, packet) != 0) {
        enet_packet_destroy(packet);
        return -4;
    }
    enet_host_flush(c.host);
    ++s_statistic.packetsSent;
    s_statistic.bytesSent += uint32_t(len);
    return 0;
}

int32_t ShutDown(uint32_t cid)
{
    auto it = s_connections.find(cid);
    if (it == s_connections.end()) return -1;
    if (!it->second->over) --s_statistic.connections;
    Close(*it->second);
    s_connections.erase(it);
    return 0;
}

void* GetStatistic() { return &s_statistic; }

void* GetHostAddress(uint32_t cid)
{
    auto it = s_connections.find(cid);
    return it == s_connections.end() ? nullptr : it->second->address;
}

}  // extern "C"
