#pragma once
// Ed25519 signatures of code module images. A signed image is the module's bytes followed by a trailer:
// the signer's public key (32 bytes), the signature over the module's bytes (64 bytes), and "KorelSig".
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korel {

class ModuleSignature {
public:
    static constexpr size_t PublicKeySize = 32;
    static constexpr size_t SecretKeySize = 64;
    static constexpr size_t SignatureSize = 64;
    static constexpr size_t TrailerSize = PublicKeySize + SignatureSize + 8;
    using PublicKey = std::array<uint8_t, PublicKeySize>;
    using SecretKey = std::array<uint8_t, SecretKeySize>;

    // The settings member that lists the trusted public keys as hex texts.
    static constexpr const char* SettingsKey = "trustedModuleKeys";

    enum class Check { Trusted, Unsigned, BadSignature, UntrustedKey };
    static const char* Describe(Check c);

    static void GenerateKeyPair(PublicKey& pub, SecretKey& secret);
    static std::vector<uint8_t> Sign(std::span<const uint8_t> module, const SecretKey& secret);
    // On Trusted, `module` receives the module's bytes without the trailer.
    static Check Verify(std::span<const uint8_t> image, const std::vector<PublicKey>& trusted,
                        std::span<const uint8_t>* module = nullptr);
    // The keys that Application::settings() trusts; malformed entries are skipped with a warning.
    static std::vector<PublicKey> TrustedKeys();

    static std::string ToHex(std::span<const uint8_t> bytes);
    static std::optional<PublicKey> PublicKeyFromHex(const std::string& hex);
};

}  // namespace korel
