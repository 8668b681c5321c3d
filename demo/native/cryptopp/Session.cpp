/*
 * Makes an X25519 key pair and turns a peer's public key into two AES-CTR streams. The constructor
 * leaves the session unready; Agree marks it ready once both streams are keyed. Both ends run this
 * same code, so the order of their public keys decides which key serves which direction.
 */
#include "Session.h"

#include <cryptopp/hkdf.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>
#include <cryptopp/xed25519.h>

#include <cstring>

namespace demo_crypt {

namespace {
constexpr char kInfo[] = "korel demo channel";
}

Session::Session() : m_private(CryptoPP::x25519::SECRET_KEYLENGTH), m_public(CryptoPP::x25519::PUBLIC_KEYLENGTH)
{
    CryptoPP::AutoSeededRandomPool rng;
    CryptoPP::x25519 ecdh;
    ecdh.GenerateKeyPair(rng, m_private, m_public);
}

bool Session::Agree(const uint8_t* peerPublic)
{
    CryptoPP::x25519 ecdh;
    CryptoPP::SecByteBlock shared(ecdh.AgreedValueLength());
    // The last argument has Crypto++ validate the peer's key. A failure here or below returns
    // before the streams and m_ready change.
    if (!ecdh.Agree(shared, m_private, peerPublic, true)) return false;
    const int order = std::memcmp(m_public.data(), peerPublic, kPublicKeySize);
    if (order == 0) return false;  // our own key reflected back
    const uint8_t* low = order < 0 ? m_public.data() : peerPublic;
    const uint8_t* high = order < 0 ? peerPublic : m_public.data();
    uint8_t salt[2 * kPublicKeySize];
    std::memcpy(salt, low, kPublicKeySize);
    std::memcpy(salt + kPublicKeySize, high, kPublicKeySize);

    CryptoPP::SecByteBlock keys(64);
    CryptoPP::HKDF<CryptoPP::SHA256> hkdf;
    hkdf.DeriveKey(keys, keys.size(), shared, shared.size(), salt, sizeof salt,
                   reinterpret_cast<const uint8_t*>(kInfo), sizeof kInfo - 1);
    const uint8_t zero[CryptoPP::AES::BLOCKSIZE] = {};
    // The end with the lower public key sees order < 0, sends with bytes 0 to 31 and receives with
    // 32 to 63; the other end sees order > 0 and does the reverse.
    const uint8_t* sendKey = order < 0 ? keys.data() : keys.data() + 32;
    const uint8_t* receiveKey = order < 0 ? keys.data() + 32 : keys.data();
    m_send.SetKeyWithIV(sendKey, 32, zero, sizeof zero);
    m_receive.SetKeyWithIV(receiveKey, 32, zero, sizeof zero);
    m_ready = true;
    return true;
}

}  // namespace demo_crypt
