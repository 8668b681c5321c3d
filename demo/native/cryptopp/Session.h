#pragma once
// One end of the demo's encrypted channel, shared by the "cryptopp" library and the echo server.
//
// Key exchange: each end makes an X25519 key pair and sends its 32-byte public key. From the shared secret,
// HKDF-SHA256 (salt: the two public keys, the lower first; info "korel demo channel") gives two 32-byte AES keys,
// one per direction: the end whose public key is lower sends with the first. Each direction is one AES-CTR
// stream from a zero counter, continued packet after packet, so both ends must process the packets of a
// direction in the order they were sent.
//
// CTR keeps the length of the data, so nothing carries an authentication tag: a changed cipher text decrypts to
// changed bytes without an error. The channel hides the data; it does not prove where it came from.
#include <cryptopp/modes.h>
#include <cryptopp/aes.h>
#include <cryptopp/secblock.h>

#include <cstddef>
#include <cstdint>

namespace demo_crypt {

class Session {
public:
    static constexpr size_t kPublicKeySize = 32;

    Session();  // a fresh key pair
    const uint8_t* publicKey() const { return m_public.data(); }
    // Derives the two direction keys from the peer's public key; false for a key that gives no secret.
    bool Agree(const uint8_t* peerPublic);
    bool ready() const { return m_ready; }
    // The next n bytes of the sending and the receiving stream; in and out may be the same buffer.
    void Encrypt(const uint8_t* in, uint8_t* out, size_t n) { m_send.ProcessData(out, in, n); }
    void Decrypt(const uint8_t* in, uint8_t* out, size_t n) { m_receive.ProcessData(out, in, n); }

private:
    CryptoPP::SecByteBlock m_private, m_public;
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption m_send, m_receive;
    bool m_ready = false;
};

}  // namespace demo_crypt
