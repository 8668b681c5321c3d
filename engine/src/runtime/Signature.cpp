#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/runtime/Signature.h>

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace korel {

namespace {
constexpr char kMagic[8] = {'K', 'o', 'r', 'e', 'l', 'S', 'i', 'g'};

void EnsureSodium()
{
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}
}  // namespace

const char* ModuleSignature::Describe(Check c)
{
    switch (c) {
    case Check::Trusted: return "signed by a trusted key";
    case Check::Unsigned: return "the image carries no signature";
    case Check::BadSignature: return "the signature does not match the image";
    case Check::UntrustedKey: return "the image is signed by a key that the settings do not trust";
    }
    return "?";
}

void ModuleSignature::GenerateKeyPair(PublicKey& pub, SecretKey& secret)
{
    EnsureSodium();
    crypto_sign_keypair(pub.data(), secret.data());
}

std::vector<uint8_t> ModuleSignature::Sign(std::span<const uint8_t> module, const SecretKey& secret)
{
    EnsureSodium();
    std::vector<uint8_t> out(module.begin(), module.end());
    PublicKey pub;
    crypto_sign_ed25519_sk_to_pk(pub.data(), secret.data());
    uint8_t sig[SignatureSize];
    crypto_sign_detached(sig, nullptr, module.data(), module.size(), secret.data());
    out.insert(out.end(), pub.begin(), pub.end());
    out.insert(out.end(), sig, sig + SignatureSize);
    out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
    return out;
}

ModuleSignature::Check ModuleSignature::Verify(std::span<const uint8_t> image, const std::vector<PublicKey>& trusted,
                                               std::span<const uint8_t>* module)
{
    EnsureSodium();
    if (image.size() < TrailerSize || std::memcmp(image.data() + image.size() - 8, kMagic, 8) != 0)
        return Check::Unsigned;
    size_t codeSize = image.size() - TrailerSize;
    const uint8_t* pub = image.data() + codeSize;
    const uint8_t* sig = pub + PublicKeySize;
    bool known = false;
    for (auto& k : trusted)
        if (sodium_memcmp(k.data(), pub, PublicKeySize) == 0) known = true;
    if (!known) return Check::UntrustedKey;
    if (crypto_sign_verify_detached(sig, image.data(), codeSize, pub) != 0) return Check::BadSignature;
    if (module) *module = image.first(codeSize);
    return Check::Trusted;
}

std::vector<ModuleSignature::PublicKey> ModuleSignature::TrustedKeys()
{
    std::vector<PublicKey> keys;
    const auto& s = Application::settings();
    if (!s.is_object() || !s.contains(SettingsKey)) return keys;
    const auto& list = s[SettingsKey];
    if (!list.is_array()) {
        Log::Warning(std::string("[Runtime] settings member \"") + SettingsKey + "\" is not a list; no key is trusted");
        return keys;
    }
    for (const auto& e : list) {
        std::optional<PublicKey> k = e.is_string() ? PublicKeyFromHex(e.get<std::string>()) : std::nullopt;
        if (k) keys.push_back(*k);
        else Log::Warning(std::string("[Runtime] skipped a malformed entry of \"") + SettingsKey + "\": " + e.dump());
    }
    return keys;
}

std::string ModuleSignature::ToHex(std::span<const uint8_t> bytes)
{
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
    out.pop_back();
    return out;
}

std::optional<ModuleSignature::PublicKey> ModuleSignature::PublicKeyFromHex(const std::string& hex)
{
    PublicKey k;
    size_t len = 0;
    const char* end = nullptr;
    if (hex.size() != PublicKeySize * 2) return std::nullopt;
    if (sodium_hex2bin(k.data(), k.size(), hex.data(), hex.size(), nullptr, &len, &end) != 0 || len != k.size() ||
        end != hex.data() + hex.size())
        return std::nullopt;
    return k;
}

}  // namespace korel
