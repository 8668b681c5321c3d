// The build-side signing tool: its key pair, its signatures and its metadata images.
#include "support/ModuleTest.h"

#include <korel/runtime/Metadata.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

using namespace korel;
using korel::test::ModuleTest;
namespace fs = std::filesystem;

namespace {

class ModSignTool : public ModuleTest {
protected:
    // The tool's exit code.
    static int Tool(const std::string& args)
    {
        // std::system returns a wait status and not the exit code, so it is decoded below; a run
        // that did not exit normally gives -1. The tool's error output is dropped to keep the test
        // log short.
        int status = std::system(("'" + std::string(KOREL_MODSIGN) + "' " + args + " 2>/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The quotes keep a path with spaces together as one shell argument. The path itself must not
    // contain a single quote.
    static std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }
    static std::vector<uint8_t> Read(const fs::path& p)
    {
        // A file that cannot be opened gives an empty result and no error, so callers notice it
        // only through their own checks.
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Text(const fs::path& p)
    {
        auto b = Read(p);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(ModSignTool, KeyPairIsOwnerOnlyAndKeptOnTheNextRun)
{
    fs::path dir = TempDir() / "keys";
    ASSERT_EQ(Tool("keygen " + Quoted(dir)), 0);
    fs::path key = dir / "module_signing.key";
    fs::perms p = fs::status(key).permissions();
    // Masks out the owner's bits and asks that no bit for group or others is left.
    EXPECT_EQ(p & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_FALSE(fs::exists(dir / "module_signing.key.tmp"));
    std::string pubHex = Text(dir / "module_signing.pub");
    // 64 hex digits and one closing character, which the substr below cuts off before parsing.
    ASSERT_EQ(pubHex.size(), 65u);
    EXPECT_TRUE(ModuleSignature::PublicKeyFromHex(pubHex.substr(0, 64)).has_value());

    std::string secretHex = Text(key);
    // The second run must succeed and still leave the key alone, since a new pair would no longer
    // match modules signed before.
    ASSERT_EQ(Tool("keygen " + Quoted(dir)), 0);
    EXPECT_EQ(Text(key), secretHex);
}

TEST_F(ModSignTool, SignedModuleLoadsUnderItsPublicKey)
{
    fs::path dir = TempDir() / "keys";
    ASSERT_EQ(Tool("keygen " + Quoted(dir)), 0);
    fs::path in = fs::path(KOREL_TEST_MODULE_DIR) / "SampleModule.so", out = TempDir() / "Sample.dll.bytes";
    ASSERT_EQ(Tool("sign " + Quoted(dir / "module_signing.key") + " " + Quoted(in) + " " + Quoted(out)), 0);

    auto toolKey = ModuleSignature::PublicKeyFromHex(Text(dir / "module_signing.pub").substr(0, 64));
    ASSERT_TRUE(toolKey.has_value());
    std::vector<uint8_t> image = Read(out);
    // Only a view of bytes owned elsewhere, so the image is kept in a local while it is compared.
    std::span<const uint8_t> module;
    EXPECT_EQ(ModuleSignature::Verify(image, {*toolKey}, &module), ModuleSignature::Check::Trusted);
    std::vector<uint8_t> original = Read(in);
    EXPECT_TRUE(std::equal(module.begin(), module.end(), original.begin(), original.end()));
    // The same image checked against the fixture's key, which did not sign it, gives a result of
    // its own and not a general failure.
    EXPECT_EQ(ModuleSignature::Verify(image, {pub}), ModuleSignature::Check::UntrustedKey);

    // A key file that is not a key, or a missing input, writes nothing.
    fs::path bad = TempDir() / "bad.key", none = TempDir() / "none.bytes";
    std::ofstream(bad) << "not a key\n";
    EXPECT_NE(Tool("sign " + Quoted(bad) + " " + Quoted(in) + " " + Quoted(none)), 0);
    EXPECT_NE(Tool("sign " + Quoted(dir / "module_signing.key") + " " + Quoted(TempDir() / "missing.so") + " " +
                   Quoted(none)),
              0);
    // Both failed runs were given this one output path, so a single check covers them.
    EXPECT_FALSE(fs::exists(none));
    EXPECT_EQ(Tool("frobnicate"), 2);
}

TEST_F(ModSignTool, MetadataImagesRegisterForEveryHostModule)
{
    fs::path dir = TempDir() / "metadata";
    ASSERT_EQ(Tool("metadata " + Quoted(dir)), 0);
    for (const auto& name : SupplementaryMetadata::HostModules()) {
        std::vector<uint8_t> image = Read(dir / (name + ".bytes"));
        // A missing image reads as empty and fails here under the module's name.
        EXPECT_EQ(SupplementaryMetadata::Register(image, MetadataMode::SuperSet), MetadataResult::OK) << name;
    }
    // Equal counts show that no image replaced another and none was counted twice.
    EXPECT_EQ(SupplementaryMetadata::RegisteredCount(), SupplementaryMetadata::HostModules().size());
}

}  // namespace
