// The demo's use of the native libraries, through ExternBridge only: on its quad in "MainScene" it connects to the
// echo server named by KOREL_DEMO_ECHO ("127.0.0.1:PORT", set by scripts/demo), exchanges keys, sends one
// encrypted message and logs the decrypted echo; it shows the clip on the quad and fades the quad in.
#include "EchoProtocol.h"
#include "HelpAssemble/ExternBridge/ExternBridge.h"
#include "HelpAssemble/MaskAlphaCurve.h"

#include <korel/core/Component.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/render/Graphics.h>
#include <korel/render/Mesh.h>
#include <korel/render/Texture.h>
#include <korel/scene/ComponentRegistry.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Crypt = ExternBridge::Crypt;

constexpr int32_t kNettype = 0;
constexpr int kClipWidth = 320, kClipHeight = 180;  // the clip the build makes

Bytes Message(uint8_t kind, const Bytes& payload)
{
    Bytes m(payload.size() + 1);
    m[0] = kind;
    std::copy(payload.begin(), payload.end(), m.begin() + 1);
    return m;
}

}  // namespace

class NativeDemo : public korel::Component {
public:
    std::string TypeName() const override { return "NativeDemo"; }

    std::string message = "hello";
    float fadeTime = 0.8f;

    void Start() override
    {
        s_live = this;
        StartVideo();
        StartNetwork();
    }

    void Update() override
    {
        if (m_render && m_video.alive())
            korel::GL::IssuePluginEvent(m_render, int(reinterpret_cast<uintptr_t>(m_video->GetNativeTexturePtr())));
        if (!m_cid) return;
        try {
            ExternBridge::Run();
            Bytes packet;
            while (TakePacket(packet)) OnPacket(packet);
            if (m_failed) {
                // A frame that runs long (a busy machine) can outlast the library's timeout: try again.
                const uint32_t lost = m_cid;
                m_failed = false;
                m_inbox.clear();
                ExternBridge::ShutDown(lost);
                m_cid = 0;
                if (++m_attempts < kAttempts) {
                    korel::Log::Warning("[NativeDemo] connection attempt " + std::to_string(m_attempts) +
                                        " failed; trying again");
                    Connect();
                } else {
                    korel::Log::Error("[NativeDemo] no connection to the echo server");
                    Close();
                }
            }
        } catch (const std::exception& e) {
            korel::Log::Error(std::string("[NativeDemo] ") + e.what());
            m_cid = 0;
        }
    }

    void OnDestroy() override
    {
        Close();
        if (s_live == this) s_live = nullptr;
    }

private:
    void StartVideo()
    {
        auto* renderer = GetComponent<korel::MeshRenderer>();
        if (!renderer || !renderer->material()) return;
        try {
            ExternBridge::InitNDK();
            m_render = reinterpret_cast<korel::RenderEventFunc>(ExternBridge::EasyMovieTextureRender());
        } catch (const std::exception& e) {
            korel::Log::Error(std::string("[NativeDemo] no video: ") + e.what());
            return;
        }
        m_video = korel::New<korel::Texture2D>(kClipWidth, kClipHeight, korel::TextureFormat::RGBA32, false);
        renderer->material()->SetTexture("_MainTex", m_video.get());
        if (auto* fade = GetComponent<MaskAlphaCurve>()) fade->Add(fadeTime, korel::Color(1, 1, 1, 1));
        korel::Log::Info("[NativeDemo] video texture on '" + gameObject()->name() + "'");
    }

    void StartNetwork()
    {
        const char* server = std::getenv("KOREL_DEMO_ECHO");
        std::string address = server ? server : "";
        auto colon = address.rfind(':');
        if (colon == std::string::npos) {
            korel::Log::Info("[NativeDemo] KOREL_DEMO_ECHO names no echo server: no network");
            return;
        }
        m_ip = address.substr(0, colon);
        m_port = std::atoi(address.c_str() + colon + 1);
        try {
            ExternBridge::enet_initialize();
            Crypt::Crypt_InitCb(&OnCryptLog, &OnCryptError, nullptr);
            Connect();
        } catch (const std::exception& e) {
            korel::Log::Error(std::string("[NativeDemo] no network: ") + e.what());
            m_cid = 0;
        }
    }

    // A fresh connection with fresh keys.
    void Connect()
    {
        if (Crypt::Crypt_Initlib(kNettype) != 0) return;
        m_cid = ExternBridge::Initialize(m_ip, m_port, &OnConnected, &OnConnectFailed, &OnDisconnected, &OnReceived,
                                         nullptr, &OnEnetLog);
    }

    void OnPacket(const Bytes& packet)
    {
        if (packet.empty()) return;
        Bytes payload(packet.begin() + 1, packet.end());
        if (packet[0] == demo_echo::kKeyMessage) {
            if (Crypt::Crypt_InitAES(&payload, int32_t(payload.size()), kNettype) != 0) return Close();
            korel::Log::Info("[NativeDemo] keys exchanged");
            Bytes plain(message.begin(), message.end()), cipher(plain.size());
            if (Crypt::Crypt_Encrypt(&plain, &cipher, int32_t(plain.size()), kNettype) != 0) return Close();
            Bytes data = Message(demo_echo::kDataMessage, cipher);
            m_sentAt = std::chrono::steady_clock::now();
            ExternBridge::Send(&data, int32_t(data.size()), m_cid);
            korel::Log::Info("[NativeDemo] sent " + std::to_string(cipher.size()) + " encrypted bytes");
        } else if (packet[0] == demo_echo::kDataMessage) {
            Bytes plain(payload.size());
            if (Crypt::Crypt_Decrypt(&payload, &plain, int32_t(payload.size()), kNettype) != 0) return Close();
            auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_sentAt).count();
            korel::Log::Info("[NativeDemo] echo decrypted: '" + std::string(plain.begin(), plain.end()) +
                             "' (round trip " + std::to_string(int(ms + 0.5)) + " ms)");
            Close();
        }
    }

    // Called by the libraries while Run or Initialize runs: plain functions, reaching the live component.
    bool TakePacket(Bytes& out)
    {
        if (m_inbox.empty()) return false;
        out = std::move(m_inbox.front());
        m_inbox.erase(m_inbox.begin());
        return true;
    }

    void Close()
    {
        if (!m_cid) return;
        try {
            ExternBridge::ShutDown(m_cid);
            Crypt::Crypt_Release(kNettype);
            Crypt::Crypt_InitCb(nullptr, nullptr, nullptr);
        } catch (const std::exception&) {
        }
        m_cid = 0;
    }

    static void OnConnected(uint32_t cid)
    {
        if (!s_live || cid != s_live->m_cid) return;
        Bytes key(32);
        if (Crypt::Crypt_GetKey(&key, int32_t(key.size()), 0, kNettype) != 0) return;
        const char* peer = static_cast<const char*>(ExternBridge::GetHostAddress(cid));
        korel::Log::Info(std::string("[NativeDemo] connected to ") + (peer ? peer : "?"));
        Bytes hello = Message(demo_echo::kKeyMessage, key);
        ExternBridge::Send(&hello, int32_t(hello.size()), cid);
    }
    static void OnConnectFailed(int32_t, uint32_t cid)
    {
        if (s_live && cid == s_live->m_cid) s_live->m_failed = true;
    }
    static void OnDisconnected(int32_t, uint32_t cid)
    {
        if (s_live && cid == s_live->m_cid) s_live->m_failed = true;
    }
    static void OnReceived(void* buff, int32_t len, uint32_t cid, uint32_t)
    {
        if (!s_live || cid != s_live->m_cid || len < 0) return;
        auto* p = static_cast<const uint8_t*>(buff);
        s_live->m_inbox.emplace_back(p, p + len);
    }
    static int32_t OnEnetLog(void* text)
    {
        korel::Log::Info(std::string("[NativeDemo] ") + static_cast<const char*>(text));
        return 0;
    }
    static int32_t OnCryptLog(void* text)
    {
        korel::Log::Warning(std::string("[NativeDemo] ") + static_cast<const char*>(text));
        return 0;
    }
    static int32_t OnCryptError(int32_t) { return 0; }

    static NativeDemo* s_live;
    uint32_t m_cid = 0;
    bool m_failed = false;
    static constexpr int kAttempts = 3;
    int m_attempts = 0;
    std::string m_ip;
    int m_port = 0;
    std::vector<Bytes> m_inbox;
    std::chrono::steady_clock::time_point m_sentAt;
    korel::RenderEventFunc m_render = nullptr;
    korel::Ref<korel::Texture2D> m_video;
};

NativeDemo* NativeDemo::s_live = nullptr;

KOREL_REGISTER_COMPONENT(NativeDemo, "NativeDemo", [](auto& f) {
    f.Field("message", &NativeDemo::message);
    f.Field("fadeTime", &NativeDemo::fadeTime);
});
