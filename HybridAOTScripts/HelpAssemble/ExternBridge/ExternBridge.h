#pragma once
// The one way from the game's logic to the native network ("enet"), crypto ("cryptopp") and video
// ("BlueDoveMediaRender") libraries, plus the screen's safe area, opening a URL, and custom-data hooks.
//
// Every binding hands its arguments to the native entry of the same name, in the native order and widths, and
// returns the native result unchanged; it checks nothing and keeps no state besides its entry's address. The
// entry is looked up on a binding's first call, before any argument is converted; a library or entry that is
// missing throws korel::DllNotFoundException or korel::EntryPointNotFoundException and caches nothing, so the
// next call tries again. Once found, an entry is kept for the life of the process.
//
// Conversions: text is passed as a fresh NUL-terminated UTF-8 copy freed after the call (none: a null pointer);
// bytes as the address of the first byte of the caller's own array, which the library reads and writes in place
// (none: a null pointer); callbacks as the function's address; integers by value. Lengths are not compared with
// the arrays: the caller passes lengths that fit. The entries use the platform's C calling convention.
#include <korel/platform/NativeLibrary.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ExternBridgeDetail {

// The address of `entry` in `library`; throws the loader's exception.
void* Resolve(const char* library, const char* entry);

// One binding's process-wide entry: empty until a call resolves it, never cleared afterwards. Unguarded: two
// first calls at once both store the same address.
template <class Fn>
class NativeEntry {
public:
    constexpr NativeEntry(const char* library, const char* entry) : m_library(library), m_entry(entry) {}
    Fn Get()
    {
        Fn fn = m_fn.load(std::memory_order_relaxed);
        if (!fn) [[unlikely]] {
            fn = reinterpret_cast<Fn>(Resolve(m_library, m_entry));
            m_fn.store(fn, std::memory_order_relaxed);
        }
        return fn;
    }

private:
    const char* m_library;
    const char* m_entry;
    std::atomic<Fn> m_fn{nullptr};
};

// A NUL-terminated copy of `text` for one call; none for none.
std::unique_ptr<char[]> CopyText(const std::optional<std::string>& text);

inline uint8_t* Bytes(std::vector<uint8_t>* bytes) { return bytes ? bytes->data() : nullptr; }

}  // namespace ExternBridgeDetail

class ExternBridge {
public:
    ExternBridge() = default;

    // Callbacks the "enet" library calls: plain functions, with no bound state.
    using cb_ConnectSuccess = void (*)(uint32_t cid);
    using cb_ConnectFail = void (*)(int32_t error, uint32_t cid);
    using cb_DisConnected = void (*)(int32_t error, uint32_t cid);
    using cb_RecvBuf = void (*)(void* buff, int32_t len, uint32_t cid, uint32_t ping);
    using cb_NativeLog = void (*)(int32_t serviceTime, uint32_t earliestTimeout, uint32_t cid);
    using cb_StrLog = int32_t (*)(void* buff);

    // "BlueDoveMediaRender"
    static void InitNDK() { s_InitNDK.Get()(); }
    static void* EasyMovieTextureRender() { return s_EasyMovieTextureRender.Get()(); }

    // "enet"
    static int32_t Send(std::vector<uint8_t>* buff, int32_t len, uint32_t cid)
    {
        auto fn = s_Send.Get();
        return fn(ExternBridgeDetail::Bytes(buff), len, cid);
    }
    static int32_t enet_initialize() { return s_enet_initialize.Get()(); }
    static void enet_deinitialize() { s_enet_deinitialize.Get()(); }
    static uint32_t Initialize(const std::optional<std::string>& ip, int32_t port, cb_ConnectSuccess success,
                               cb_ConnectFail fail, cb_DisConnected disc, cb_RecvBuf recv, cb_NativeLog logs,
                               cb_StrLog ipLog)
    {
        auto fn = s_Initialize.Get();
        std::unique_ptr<char[]> ipText = ExternBridgeDetail::CopyText(ip);  // freed when the call returns
        return fn(ipText.get(), port, success, fail, disc, recv, logs, ipLog);
    }
    static int32_t Run() { return s_Run.Get()(); }
    static int32_t ShutDown(uint32_t cid) { return s_ShutDown.Get()(cid); }
    static void* GetStatistic() { return s_GetStatistic.Get()(); }
    static void* GetHostAddress(uint32_t cid) { return s_GetHostAddress.Get()(cid); }

    // Custom data and breadcrumbs: no crash reporter here, so these do nothing.
    static void SetCustomData(const std::optional<std::string>& key, const std::optional<std::string>& value);
    static std::string GetCustomData(const std::optional<std::string>& key);  // always ""
    static void RemoveCustomData(const std::optional<std::string>& pKey);
    static void CleanCustomData();
    static void LeaveBreadcrumbData(const std::optional<std::string>& breadcrumb);

    // The screen's safe area in screen pixels: minimum corner, width, height.
    static void GetSafeArea(float& x, float& y, float& w, float& h);
    // Opens `url` with the platform's handler; none or "" opens nothing.
    static void _iosOpenURL(const std::optional<std::string>& url);

    // "cryptopp"
    class Crypt {
    public:
        Crypt() = default;

        using cb_StrLog = int32_t (*)(void* buff);
        using cb_IntLog = int32_t (*)(int32_t errorCode);
        using cb_OnInitOk = void (*)(int32_t nettype);

        static void Crypt_Release(int32_t nettype) { s_Crypt_Release.Get()(nettype); }
        static void Crypt_ReleaseAll() { s_Crypt_ReleaseAll.Get()(); }
        static void Crypt_InitCb(cb_StrLog slog, cb_IntLog ilog, cb_OnInitOk oninitok)
        {
            s_Crypt_InitCb.Get()(slog, ilog, oninitok);
        }
        static int32_t Crypt_Initlib(int32_t nettype) { return s_Crypt_Initlib.Get()(nettype); }
        static int32_t Crypt_Decrypt(std::vector<uint8_t>* cipher_buf, std::vector<uint8_t>* plain_buf, int32_t nlen,
                                     int32_t nettype)
        {
            auto fn = s_Crypt_Decrypt.Get();
            return fn(ExternBridgeDetail::Bytes(cipher_buf), ExternBridgeDetail::Bytes(plain_buf), nlen, nettype);
        }
        static int32_t Crypt_Encrypt(std::vector<uint8_t>* plain_buf, std::vector<uint8_t>* cipher_buf, int32_t nlen,
                                     int32_t nettype)
        {
            auto fn = s_Crypt_Encrypt.Get();
            return fn(ExternBridgeDetail::Bytes(plain_buf), ExternBridgeDetail::Bytes(cipher_buf), nlen, nettype);
        }
        static int32_t Crypt_GetKey(std::vector<uint8_t>* bytes, int32_t nlen, int32_t optiopn, int32_t nettype)
        {
            auto fn = s_Crypt_GetKey.Get();
            return fn(ExternBridgeDetail::Bytes(bytes), nlen, optiopn, nettype);
        }
        static int32_t Crypt_InitAES(std::vector<uint8_t>* pubkey, int32_t nlen, int32_t nettype)
        {
            auto fn = s_Crypt_InitAES.Get();
            return fn(ExternBridgeDetail::Bytes(pubkey), nlen, nettype);
        }

    private:
        template <class Fn>
        using Entry = ExternBridgeDetail::NativeEntry<Fn>;
        static Entry<void (*)(int32_t)> s_Crypt_Release;
        static Entry<void (*)()> s_Crypt_ReleaseAll;
        static Entry<void (*)(cb_StrLog, cb_IntLog, cb_OnInitOk)> s_Crypt_InitCb;
        static Entry<int32_t (*)(int32_t)> s_Crypt_Initlib;
        static Entry<int32_t (*)(uint8_t*, uint8_t*, int32_t, int32_t)> s_Crypt_Decrypt;
        static Entry<int32_t (*)(uint8_t*, uint8_t*, int32_t, int32_t)> s_Crypt_Encrypt;
        static Entry<int32_t (*)(uint8_t*, int32_t, int32_t, int32_t)> s_Crypt_GetKey;
        static Entry<int32_t (*)(uint8_t*, int32_t, int32_t)> s_Crypt_InitAES;
    };

private:
    template <class Fn>
    using Entry = ExternBridgeDetail::NativeEntry<Fn>;
    static Entry<void (*)()> s_InitNDK;
    static Entry<void* (*)()> s_EasyMovieTextureRender;
    static Entry<int32_t (*)(uint8_t*, int32_t, uint32_t)> s_Send;
    static Entry<int32_t (*)()> s_enet_initialize;
    static Entry<void (*)()> s_enet_deinitialize;
    static Entry<uint32_t (*)(const char*, int32_t, cb_ConnectSuccess, cb_ConnectFail, cb_DisConnected, cb_RecvBuf,
                              cb_NativeLog, cb_StrLog)>
        s_Initialize;
    static Entry<int32_t (*)()> s_Run;
    static Entry<int32_t (*)(uint32_t)> s_ShutDown;
    static Entry<void* (*)()> s_GetStatistic;
    static Entry<void* (*)(uint32_t)> s_GetHostAddress;
};
