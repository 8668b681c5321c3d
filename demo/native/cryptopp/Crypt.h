#pragma once
// "cryptopp": the demo's crypto library on Crypto++, reached by the game through ExternBridge.Crypt.
//
// A context per `nettype` (0 to 7, one per channel the game keeps) holds an X25519 key pair and, after the key
// exchange, the two AES-CTR streams of Session.h:
//   Crypt_InitCb(slog, ilog, oninitok)   keeps the callbacks (any may be null): slog gets NUL-terminated log text,
//                                        ilog every error code returned, oninitok the nettype of a new context
//   Crypt_Initlib(nettype)               makes a fresh context with a new key pair (replacing an old one)
//   Crypt_GetKey(bytes, nlen, optiopn, nettype)
//                                        optiopn 0: writes the 32-byte local public key; nlen must be >= 32
//   Crypt_InitAES(pubkey, nlen, nettype) derives the session from the peer's public key; nlen must be 32
//   Crypt_Encrypt(plain, cipher, nlen, nettype), Crypt_Decrypt(cipher, plain, nlen, nettype)
//                                        transform nlen bytes of the sending or the receiving stream; the output
//                                        buffer may be the input buffer
//   Crypt_Release(nettype), Crypt_ReleaseAll()   free contexts and wipe their keys
//
// Results: 0 on success, else one of the codes below (also handed to ilog). Nothing reads or writes past nlen.
//
// The encryption keeps the length: cipher text is exactly as long as the plain text, so it carries no
// authentication tag. A changed or replayed packet decrypts to wrong bytes without an error; whatever the
// game decrypts, it must check itself.
#include <cstdint>

enum CryptResult : int32_t {
    kCryptOk = 0,
    kCryptBadArgument = -1,   // a null buffer, a negative or too small nlen, an unknown optiopn
    kCryptUnknownNettype = -2,
    kCryptNoContext = -3,     // Crypt_Initlib was not called for this nettype
    kCryptNoSession = -4,     // no key exchange yet (Crypt_InitAES)
    kCryptBadPeerKey = -5,    // the peer's key gives no shared secret
};

inline constexpr int32_t kCryptNettypes = 8;
