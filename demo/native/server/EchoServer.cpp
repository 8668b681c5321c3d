// korel-echo-server: the demo's ENet server. Exchanges keys with each client and echoes every data message,
// decrypted and encrypted again on its own stream (see EchoProtocol.h and Session.h).
//
//   korel-echo-server [--host ADDRESS] [--port N] [--lifetime SECONDS]
//
// Listens on ADDRESS (default 127.0.0.1) and port N (default 0: a free port), prints "listening ADDRESS:PORT" on
// its standard output once ready, and stops on SIGTERM or SIGINT, or by itself after SECONDS (default 600).
#include "../EchoProtocol.h"
#include "../cryptopp/Session.h"

#include <enet/enet.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The handler only sets this flag; the main loop tests it between waits of at most 100 ms.
volatile std::sig_atomic_t s_stop = 0;
void OnSignal(int) { s_stop = 1; }

void SendMessage(ENetPeer* peer, uint8_t kind, const uint8_t* data, size_t n)
{
    // With null data ENet just allocates the n + 1 bytes, so kind and payload are written straight
    // into the packet.
    ENetPacket* packet = enet_packet_create(nullptr, n + 1, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return;
    packet->data[0] = kind;
    if (n) std::memcpy(packet->data + 1, data, n);
    if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

void OnReceive(ENetPeer* peer, const ENetPacket* packet)
{
    auto* session = static_cast<demo_crypt::Session*>(peer->data);
    if (!session || packet->dataLength < 1) return;
    const uint8_t kind = packet->data[0];
    const uint8_t* payload = packet->data + 1;
    const size_t n = packet->dataLength - 1;
    // A key message counts only at 33 bytes in total, 1 for the kind and 32 for the key; with
    // another length it ends in the last branch.
    if (kind == demo_echo::kKeyMessage && n == demo_crypt::Session::kPublicKeySize) {
        // The answer goes out before Agree, so the client gets this key even when its own is
        // refused.
        SendMessage(peer, demo_echo::kKeyMessage, session->publicKey(), demo_crypt::Session::kPublicKeySize);
        if (!session->Agree(payload)) std::fprintf(stderr, "korel-echo-server: a client's key gives no secret\n");
    } else if (kind == demo_echo::kDataMessage && session->ready()) {
        std::vector<uint8_t> plain(n);
        // Both streams move on by n bytes, as the client's do, which keeps the ends in step. Data
        // that comes before the keys are agreed takes the last branch and moves neither.
        session->Decrypt(payload, plain.data(), n);
        session->Encrypt(plain.data(), plain.data(), n);
        SendMessage(peer, demo_echo::kDataMessage, plain.data(), n);
    } else {
        std::fprintf(stderr, "korel-echo-server: ignored a message of kind %d and %zu bytes\n", kind, n);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string host = "127.0.0.1";
    long port = 0, lifetime = 600;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as a decimal number: 80 passes, 80x stops at the x and fails. It
        // advances i, so the chain below calls it only after the option's name has matched.
        auto value = [&](long& out) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            out = std::strtol(argv[++i], &end, 10);
            return *end == '\0';
        };
        // The next two branches are empty because their conditions already store and check the
        // value.
        if (a == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else if (a == "--port" && value(port) && port >= 0 && port <= 65535) {
        } else if (a == "--lifetime" && value(lifetime) && lifetime > 0) {
        } else {
            std::fprintf(stderr, "usage: korel-echo-server [--host ADDRESS] [--port N] [--lifetime SECONDS]\n");
            return 2;
        }
    }
    if (enet_initialize() != 0) {
        std::fprintf(stderr, "korel-echo-server: ENet does not start\n");
        return 1;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, host.c_str()) != 0) {
        std::fprintf(stderr, "korel-echo-server: bad address %s\n", host.c_str());
        return 2;
    }
    address.port = enet_uint16(port);
    ENetHost* server = enet_host_create(&address, 32, 1, 0, 0);
    if (!server) {
        std::fprintf(stderr, "korel-echo-server: cannot listen on %s:%ld\n", host.c_str(), port);
        return 1;
    }
    ENetAddress bound{};
    // With port 0 the system picks the port, so the number to print is read back from the socket.
    enet_socket_get_address(server->socket, &bound);
    // Installed before the line is printed, since a starter may send SIGTERM as soon as it has
    // read it.
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::printf("listening %s:%u\n", host.c_str(), unsigned(bound.port));
    // Standard output is fully buffered on a pipe; without the flush a starter waiting for the
    // line would not see it.
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    while (!s_stop && std::chrono::steady_clock::now() < end) {
        ENetEvent event;
        if (enet_host_service(server, &event, 100) <= 0) continue;
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // Each connection has its own Session, and so its own key pair, owned through the
            // peer's data until the disconnect or the server's end.
            event.peer->data = new demo_crypt::Session();
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnReceive(event.peer, event.packet);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            delete static_cast<demo_crypt::Session*>(event.peer->data);
            event.peer->data = nullptr;
            break;
        default:
            break;
        }
    }
    // Clients still connected at the stop had no disconnect event, so their sessions are freed
    // here; unused slots hold null. This must precede enet_host_destroy, which frees the peers.
    for (size_t i = 0; i < server->peerCount; ++i) {
        delete static_cast<demo_crypt::Session*>(server->peers[i].data);
        server->peers[i].data = nullptr;
    }
    enet_host_destroy(server);
    enet_deinitialize();
    return 0;
}
