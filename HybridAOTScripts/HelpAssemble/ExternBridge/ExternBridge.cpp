/*
 * Binds each native function's signature to a library and entry name, and supplies the address
 * lookup and text copy that the bindings share. A call in the header asks its entry object for an
 * address; the first request goes through Resolve, and the object caches the result. Building the
 * entry objects only stores two literals, so loading this code opens no native library. The
 * safe-area and URL functions bypass that table and go straight to the engine.
 */
#include "HelpAssemble/ExternBridge/ExternBridge.h"

#include <korel/platform/Application.h>

#include <cstring>

namespace ExternBridgeDetail {

void* Resolve(const char* library, const char* entry) { return korel::NativeLibrary::GetExport(library, entry); }

std::unique_ptr<char[]> CopyText(const std::optional<std::string>& text)
{
    // None and empty stay distinct for the native side: none gives a null pointer, while "" gives
    // a one-byte array holding just the terminator.
    if (!text) return nullptr;
    // One extra byte for the terminator: "ab" has size 2 and takes 3 bytes. A NUL inside the text
    // is copied too, and a C reader stops there.
    auto copy = std::make_unique<char[]>(text->size() + 1);
    std::memcpy(copy.get(), text->data(), text->size());
    copy[text->size()] = '\0';
    return copy;
}

}  // namespace ExternBridgeDetail

// The constructor is constexpr and gets literals, so these objects are ready before any dynamic
// initialiser runs.
ExternBridge::Entry<void (*)()> ExternBridge::s_InitNDK{"BlueDoveMediaRender", "InitNDK"};
ExternBridge::Entry<void* (*)()> ExternBridge::s_EasyMovieTextureRender{"BlueDoveMediaRender", "EasyMovieTextureRender"};
// The pointer type is the only record of the native signature. Resolve returns a plain void* that
// is cast to it, so a wrong width or parameter order still compiles and goes wrong only when
// called.
ExternBridge::Entry<int32_t (*)(uint8_t*, int32_t, uint32_t)> ExternBridge::s_Send{"enet", "Send"};
ExternBridge::Entry<int32_t (*)()> ExternBridge::s_enet_initialize{"enet", "enet_initialize"};
ExternBridge::Entry<void (*)()> ExternBridge::s_enet_deinitialize{"enet", "enet_deinitialize"};
ExternBridge::Entry<uint32_t (*)(const char*, int32_t, ExternBridge::cb_ConnectSuccess, ExternBridge::cb_ConnectFail,
                                 ExternBridge::cb_DisConnected, ExternBridge::cb_RecvBuf, ExternBridge::cb_NativeLog,
                                 ExternBridge::cb_StrLog)>
    ExternBridge::s_Initialize{"enet", "Initialize"};
ExternBridge::Entry<int32_t (*)()> ExternBridge::s_Run{"enet", "Run"};
ExternBridge::Entry<int32_t (*)(uint32_t)> ExternBridge::s_ShutDown{"enet", "ShutDown"};
ExternBridge::Entry<void* (*)()> ExternBridge::s_GetStatistic{"enet", "GetStatistic"};
ExternBridge::Entry<void* (*)(uint32_t)> ExternBridge::s_GetHostAddress{"enet", "GetHostAddress"};

ExternBridge::Crypt::Entry<void (*)(int32_t)> ExternBridge::Crypt::s_Crypt_Release{"cryptopp", "Crypt_Release"};
ExternBridge::Crypt::Entry<void (*)()> ExternBridge::Crypt::s_Crypt_ReleaseAll{"cryptopp", "Crypt_ReleaseAll"};
ExternBridge::Crypt::Entry<void (*)(ExternBridge::Crypt::cb_StrLog, ExternBridge::Crypt::cb_IntLog,
                                    ExternBridge::Crypt::cb_OnInitOk)>
    ExternBridge::Crypt::s_Crypt_InitCb{"cryptopp", "Crypt_InitCb"};
ExternBridge::Crypt::Entry<int32_t (*)(int32_t)> ExternBridge::Crypt::s_Crypt_Initlib{"cryptopp", "Crypt_Initlib"};
ExternBridge::Crypt::Entry<int32_t (*)(uint8_t*, uint8_t*, int32_t, int32_t)> ExternBridge::Crypt::s_Crypt_Decrypt{
    "cryptopp", "Crypt_Decrypt"};
ExternBridge::Crypt::Entry<int32_t (*)(uint8_t*, uint8_t*, int32_t, int32_t)> ExternBridge::Crypt::s_Crypt_Encrypt{
    "cryptopp", "Crypt_Encrypt"};
ExternBridge::Crypt::Entry<int32_t (*)(uint8_t*, int32_t, int32_t, int32_t)> ExternBridge::Crypt::s_Crypt_GetKey{
    "cryptopp", "Crypt_GetKey"};
ExternBridge::Crypt::Entry<int32_t (*)(uint8_t*, int32_t, int32_t)> ExternBridge::Crypt::s_Crypt_InitAES{
    "cryptopp", "Crypt_InitAES"};

void ExternBridge::SetCustomData(const std::optional<std::string>&, const std::optional<std::string>&) {}
std::string ExternBridge::GetCustomData(const std::optional<std::string>&) { return ""; }
void ExternBridge::RemoveCustomData(const std::optional<std::string>&) {}
void ExternBridge::CleanCustomData() {}
void ExternBridge::LeaveBreadcrumbData(const std::optional<std::string>&) {}

void ExternBridge::GetSafeArea(float& x, float& y, float& w, float& h)
{
    // Read once, so that all four outputs come from the same rectangle.
    korel::Rect area = korel::Screen::safeArea();
    x = area.x;
    y = area.y;
    w = area.width;
    h = area.height;
}

void ExternBridge::_iosOpenURL(const std::optional<std::string>& url)
{
    // The test for none comes first because the text may be dereferenced only when there is one.
    if (!url || url->empty()) return;
    korel::Application::OpenURL(*url);
}
