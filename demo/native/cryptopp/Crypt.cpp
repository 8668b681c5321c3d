/*
 * Gives each channel number its own Session behind C entry points. One process-wide State holds
 * the sessions and the game's callbacks, and its mutex guards both. A channel needs Crypt_Initlib
 * and then Crypt_InitAES with the peer's key before Crypt_Encrypt and Crypt_Decrypt work;
 * Crypt_GetKey answers from Crypt_Initlib on. Errors go through Fail, which tells the callbacks
 * and hands the code back to return.
 */
#include "Crypt.h"
#include "Session.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>

using StrLog = int32_t (*)(void*);
using IntLog = int32_t (*)(int32_t);
using OnInitOk = void (*)(int32_t);

namespace {

struct State {
    std::recursive_mutex mutex;  // the callbacks may call back in
    StrLog slog = nullptr;
    IntLog ilog = nullptr;
    OnInitOk oninitok = nullptr;
    std::array<std::unique_ptr<demo_crypt::Session>, kCryptNettypes> contexts;
};
State& S()
{
    // Built on the first call, so an entry called during another module's static initialisation
    // still finds it ready.
    static State s;
    return s;
}

int32_t Fail(State& s, int32_t code, const std::string& what)
{
    if (s.slog) {
        // slog takes a non-const pointer, so it gets a local copy that lives only until the call
        // returns.
        std::string text = "cryptopp: " + what;
        s.slog(text.data());
    }
    if (s.ilog) s.ilog(code);
    return code;
}

// The context of nettype, or an error code.
int32_t Find(State& s, int32_t nettype, const char* call, demo_crypt::Session*& out)
{
    // Must come before the index below: converted to size_t, -1 would become a huge index.
    if (nettype < 0 || nettype >= kCryptNettypes)
        return Fail(s, kCryptUnknownNettype, std::string(call) + ": unknown nettype " + std::to_string(nettype));
    out = s.contexts[size_t(nettype)].get();
    if (!out) return Fail(s, kCryptNoContext, std::string(call) + ": no context for nettype " + std::to_string(nettype));
    return kCryptOk;
}

int32_t Transform(const uint8_t* in, uint8_t* out, int32_t nlen, int32_t nettype, bool encrypt)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    const char* call = encrypt ? "Crypt_Encrypt" : "Crypt_Decrypt";
    // Null buffers are refused even when nlen is 0. This and the checks below come before the
    // stream is touched, so a refused call does not move its counter and the two ends stay in
    // step.
    if (!in || !out || nlen < 0) return Fail(s, kCryptBadArgument, std::string(call) + ": bad buffer or length");
    demo_crypt::Session* session = nullptr;
    if (int32_t rc = Find(s, nettype, call, session); rc != kCryptOk) return rc;
    if (!session->ready()) return Fail(s, kCryptNoSession, std::string(call) + ": no key exchange yet");
    if (encrypt)
        session->Encrypt(in, out, size_t(nlen));
    else
        session->Decrypt(in, out, size_t(nlen));
    return kCryptOk;
}

}  // namespace

extern "C" {

void Crypt_InitCb(StrLog slog, IntLog ilog, OnInitOk oninitok)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.slog = slog;
    s.ilog = ilog;
    s.oninitok = oninitok;
}

int32_t Crypt_Initlib(int32_t nettype)
{
    State& s = S();
    OnInitOk done = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (nettype < 0 || nettype >= kCryptNettypes)
            return Fail(s, kCryptUnknownNettype, "Crypt_Initlib: unknown nettype " + std::to_string(nettype));
        // The new Session has another key pair and is not ready, so replacing a context means
        // exchanging keys again.
        s.contexts[size_t(nettype)] = std::make_unique<demo_crypt::Session>();
        done = s.oninitok;
    }
    if (done) done(nettype);  // outside the lock: the game may call back in
    return kCryptOk;
}

int32_t Crypt_GetKey(uint8_t* bytes, int32_t nlen, int32_t optiopn, int32_t nettype)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!bytes || optiopn != 0 || nlen < int32_t(demo_crypt::Session::kPublicKeySize))
        return Fail(s, kCryptBadArgument, "Crypt_GetKey: needs optiopn 0 and a buffer of 32 bytes or more");
    demo_crypt::Session* session = nullptr;
    if (int32_t rc = Find(s, nettype, "Crypt_GetKey", session); rc != kCryptOk) return rc;
    std::copy_n(session->publicKey(), demo_crypt::Session::kPublicKeySize, bytes);
    return kCryptOk;
}

int32_t Crypt_InitAES(uint8_t* pubkey, int32_t nlen, int32_t nettype)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!pubkey || nlen != int32_t(demo_crypt::Session::kPublicKeySize))
        return Fail(s, kCryptBadArgument, "Crypt_InitAES: the peer's key must be 32 bytes");
    demo_crypt::Session* session = nullptr;
    if (int32_t rc = Find(s, nettype, "Crypt_InitAES", session); rc != kCryptOk) return rc;
    // A refused key leaves the context in place, so Crypt_InitAES can be called again without a
    // new Crypt_Initlib.
    if (!session->Agree(pubkey)) return Fail(s, kCryptBadPeerKey, "Crypt_InitAES: the peer's key gives no secret");
    return kCryptOk;
}

int32_t Crypt_Encrypt(uint8_t* plain_buf, uint8_t* cipher_buf, int32_t nlen, int32_t nettype)
{
    return Transform(plain_buf, cipher_buf, nlen, nettype, true);
}

int32_t Crypt_Decrypt(uint8_t* cipher_buf, uint8_t* plain_buf, int32_t nlen, int32_t nettype)
{
    return Transform(cipher_buf, plain_buf, nlen, nettype, false);
}

void Crypt_Release(int32_t nettype)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    // A nettype out of range or without a context is passed over silently: there is no result to
    // report it with.
    if (nettype >= 0 && nettype < kCryptNettypes) s.contexts[size_t(nettype)].reset();  // SecByteBlock wipes
}

void Crypt_ReleaseAll()
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (auto& c : s.contexts) c.reset();
}

}  // extern "C"
