#pragma once
// "enet": the demo's network library on ENet, reached by the game through ExternBridge.
//
//   enet_initialize(), enet_deinitialize()   ENet's own start and end, under ENet's names (they call ENet's)
//   Initialize(ip, port, success, fail, disc, recv, logs, ipLog)
//       starts connecting a client to a numeric IPv4 address and port; returns the connection id (1 and up), or
//       0 when it cannot start (no address, bad address or port: told through ipLog). The ip text is copied.
//   Run()      services every connection without blocking and calls, on the caller's thread: success(cid) once
//              connected; fail(-1, cid) when the connection could not be made (15 s without an answer);
//              disc(data, cid) when a connected peer leaves or is lost; recv(data, len, cid, rtt) for each packet
//              received, whole however large (data valid during the call only; rtt: mean round trip in ms); and
//              logs(serviceMs, earliestTimeout, cid) once per connection. Returns the events handled, -1 after
//              a servicing error.
//   Send(buff, len, cid)   sends len bytes as one reliable packet: 0, or -1 unknown cid, -2 null buffer or
//              negative length, -3 not connected, -4 ENet refused the packet
//   ShutDown(cid)  disconnects at once and frees the connection: 0, or -1 for an unknown cid
//   GetStatistic() a pointer to the EnetStatistic below, owned by the library, valid for the life of the process
//   GetHostAddress(cid)  a pointer to the peer's address as NUL-terminated text "a.b.c.d:port", owned by the
//              library and valid until ShutDown(cid); null for an unknown cid
// Every entry is for one thread: the one that calls Run.
#include <cstdint>

struct EnetStatistic {
    uint32_t connections;      // open connections now
    uint32_t packetsSent;      // since the library loaded
    uint32_t packetsReceived;
    uint32_t bytesSent;        // payload bytes
    uint32_t bytesReceived;
    uint32_t roundTripTime;    // mean round trip in ms of the connection serviced last
};
