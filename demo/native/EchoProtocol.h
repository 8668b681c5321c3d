#pragma once
// The demo's messages over ENet, between a client and the echo server: one kind byte, then its payload.
//   kKeyMessage   the sender's 32-byte X25519 public key; the server answers with its own
//   kDataMessage  cipher text of the sender's stream; the server answers with the same plain text, encrypted
//                 on its own stream
#include <cstdint>

namespace demo_echo {
inline constexpr uint8_t kKeyMessage = 1;
inline constexpr uint8_t kDataMessage = 2;
}  // namespace demo_echo
