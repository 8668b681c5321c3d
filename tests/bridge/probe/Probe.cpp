// A stand-in for the native libraries behind the bridge: every entry records what it received. Built as
// "enet", "cryptopp" and "BlueDoveMediaRender"; with PROBE_PARTIAL, without "Crypt_ReleaseAll".
#include "Probe.h"

#include <cstdio>
#include <cstring>

namespace {
// Keeps one record of the latest call and lets the test read it through Probe_Last. Each exported
// entry first passes its name and arguments to Record, which overwrites the record, and then
// returns a fixed result or fills the caller's buffer. The record has internal linkage, so each
// library built from this source counts its own calls. Probe_Last hands out the record itself, not
// a copy, so the next call changes what the caller sees.
ProbeCall s_last;

// Takes at most eight arguments, the size of ProbeCall::args; Initialize uses all eight.
template <class... A>
void Record(const char* entry, A... args)
{
    // The count is carried across the wipe; the entry, arguments and text of the call before are
    // cleared, so unused slots read 0.
    int calls = s_last.calls + 1;
    std::memset(&s_last, 0, sizeof s_last);
    s_last.calls = calls;
    std::snprintf(s_last.entry, sizeof s_last.entry, "%s", entry);
    // The leading 0 keeps the array from having no elements when an entry has no arguments, and
    // the loop therefore starts at 1. A negative int32_t is sign-extended: -1 arrives as 64 set
    // bits.
    uint64_t values[] = {0, uint64_t(args)...};
    for (size_t i = 1; i < sizeof...(A) + 1; ++i) s_last.args[i - 1] = values[i];
}
template <class T>
uint64_t P(T* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

using StrLog = int32_t (*)(void*);
using IntLog = int32_t (*)(int32_t);
using OnInitOk = void (*)(int32_t);
using ConnectSuccess = void (*)(uint32_t);

extern "C" {

ProbeCall* Probe_Last() { return &s_last; }

void InitNDK() { Record("InitNDK"); }
void* EasyMovieTextureRender()
{
    Record("EasyMovieTextureRender");
    return reinterpret_cast<void*>(kProbePointer);
}

int32_t Send(uint8_t* buff, int32_t len, uint32_t cid)
{
    Record("Send", P(buff), int64_t(len), cid);
    return kProbeInt;
}
int32_t enet_initialize()
{
    Record("enet_initialize");
    return kProbeInt;
}
void enet_deinitialize() { Record("enet_deinitialize"); }
uint32_t Initialize(const char* ip, int32_t port, ConnectSuccess success, void* fail, void* disc, void* recv,
                    void* logs, StrLog ipLog)
{
    Record("Initialize", P(ip), int64_t(port), P(reinterpret_cast<void*>(success)), P(fail), P(disc), P(recv),
           P(logs), P(reinterpret_cast<void*>(ipLog)));
    // The text is copied after Record, which would wipe it. It is cut to 63 characters and a
    // terminator.
    if (ip) std::snprintf(s_last.text, sizeof s_last.text, "%s", ip);
    // The callback runs before Initialize returns, on the caller's thread, and gets the port, so a
    // test can tell that its own function was reached.
    if (success) success(uint32_t(port));
    return kProbeCid;
}
int32_t Run()
{
    Record("Run");
    return kProbeInt;
}
int32_t ShutDown(uint32_t cid)
{
    Record("ShutDown", cid);
    return kProbeInt;
}
void* GetStatistic()
{
    Record("GetStatistic");
    return reinterpret_cast<void*>(kProbePointer);
}
void* GetHostAddress(uint32_t cid)
{
    Record("GetHostAddress", cid);
    // Adding the id makes the result depend on the argument: for cid 5 it ends in BEF4 instead of
    // BEEF.
    return reinterpret_cast<void*>(kProbePointer + cid);
}

void Crypt_Release(int32_t nettype) { Record("Crypt_Release", int64_t(nettype)); }
#ifndef PROBE_PARTIAL
void Crypt_ReleaseAll() { Record("Crypt_ReleaseAll"); }
#endif
void Crypt_InitCb(StrLog slog, IntLog ilog, OnInitOk oninitok)
{
    Record("Crypt_InitCb", P(reinterpret_cast<void*>(slog)), P(reinterpret_cast<void*>(ilog)),
           P(reinterpret_cast<void*>(oninitok)));
}
int32_t Crypt_Initlib(int32_t nettype)
{
    Record("Crypt_Initlib", int64_t(nettype));
    return kProbeInt;
}
// The three writers leave a pattern in the output array, byte i holding i + 1 (plus the input byte).
int32_t Crypt_Decrypt(uint8_t* cipher, uint8_t* plain, int32_t nlen, int32_t nettype)
{
    Record("Crypt_Decrypt", P(cipher), P(plain), int64_t(nlen), int64_t(nettype));
    // A null buffer skips the writing but the call is still recorded; a length of 0 or less writes
    // nothing.
    if (cipher && plain)
        for (int32_t i = 0; i < nlen; ++i) plain[i] = uint8_t(cipher[i] + i + 1);
    // The sum wraps to a byte: an input of 250 at index 9 gives 260, stored as 4.
    return kProbeInt;
}
int32_t Crypt_Encrypt(uint8_t* plain, uint8_t* cipher, int32_t nlen, int32_t nettype)
{
    Record("Crypt_Encrypt", P(plain), P(cipher), int64_t(nlen), int64_t(nettype));
    if (cipher && plain)
        for (int32_t i = 0; i < nlen; ++i) cipher[i] = uint8_t(plain[i] + i + 1);
    return kProbeInt;
}
int32_t Crypt_GetKey(uint8_t* bytes, int32_t nlen, int32_t optiopn, int32_t nettype)
{
    Record("Crypt_GetKey", P(bytes), int64_t(nlen), int64_t(optiopn), int64_t(nettype));
    if (bytes)
        for (int32_t i = 0; i < nlen; ++i) bytes[i] = uint8_t(i + 1);
    return kProbeInt;
}
int32_t Crypt_InitAES(uint8_t* pubkey, int32_t nlen, int32_t nettype)
{
    Record("Crypt_InitAES", P(pubkey), int64_t(nlen), int64_t(nettype));
    return kProbeInt;
}

}  // extern "C"
