#pragma once
#include "support/EngineTest.h"

#include <korel/runtime/Reflection.h>
#include <korel/runtime/Signature.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korel::test {

// The settings trust these keys, and only these, for code modules.
inline void TrustModuleKeys(const std::vector<ModuleSignature::PublicKey>& keys)
{
    nlohmann::json list = nlohmann::json::array();
    for (auto& k : keys) list.push_back(ModuleSignature::ToHex(k));
    nlohmann::json s = Application::settings();
    if (!s.is_object()) s = nlohmann::json::object();
    s[ModuleSignature::SettingsKey] = list;
    Application::SetSettings(s);
}

// A module built for the tests (korel_test_module in tests/CMakeLists.txt), unsigned.
inline std::vector<uint8_t> ReadTestModule(const std::string& name)
{
    std::ifstream in(std::string(KOREL_TEST_MODULE_DIR) + "/" + name + ".so", std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An engine test whose settings trust a key made for the test; modules built for the tests are signed with it.
class ModuleTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ModuleSignature::GenerateKeyPair(pub, secret);
        Trust({pub});
    }

    static void Trust(const std::vector<ModuleSignature::PublicKey>& keys) { TrustModuleKeys(keys); }
    static std::vector<uint8_t> ReadModule(const std::string& name) { return ReadTestModule(name); }
    std::vector<uint8_t> Signed(const std::string& name) const { return ModuleSignature::Sign(ReadModule(name), secret); }

    ModuleSignature::PublicKey pub;
    ModuleSignature::SecretKey secret;
};

}  // namespace korel::test
