// Code-module images and their signature, and the supplementary metadata images that travel beside them.
// The runtime trusts a key of this harness only, whose secret nobody has: no input ever reaches the dynamic
// loader, so the harness runs no downloaded code. The signature check itself runs in full by also trusting the
// key that the image names.
#include "FuzzSupport.h"

#include <korel/platform/Application.h>
#include <korel/runtime/Metadata.h>
#include <korel/runtime/Reflection.h>
#include <korel/runtime/Signature.h>

#include <cstdlib>
#include <cstring>

using korel::ModuleSignature;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ModuleSignature::PublicKey harnessKey = [] {
        ModuleSignature::PublicKey pub;
        ModuleSignature::SecretKey secret;
        ModuleSignature::GenerateKeyPair(pub, secret);
        return pub;
    }();
    korel::fuzz::Setup();
    korel::Application::SetSettings({{ModuleSignature::SettingsKey, {ModuleSignature::ToHex(harnessKey)}}});
    std::span<const uint8_t> image(data, size);

    std::vector<ModuleSignature::PublicKey> trusted = {harnessKey};
    if (size >= ModuleSignature::TrailerSize) {
        ModuleSignature::PublicKey named;
        std::memcpy(named.data(), data + size - ModuleSignature::TrailerSize, named.size());
        trusted.push_back(named);
    }
    std::span<const uint8_t> module;
    auto check = ModuleSignature::Verify(image, trusted, &module);
    if (check == ModuleSignature::Check::Trusted &&
        (module.data() != data || module.size() != size - ModuleSignature::TrailerSize))
        std::abort();  // the module is the image without its trailer
    (void)ModuleSignature::Verify(image, {});

    if (korel::Assembly::Load(image)) std::abort();  // nothing here is signed by the harness's key
    (void)korel::SupplementaryMetadata::Register(image, korel::MetadataMode::SuperSet);
    korel::fuzz::Reset();
    return 0;
}
