#include "LoadDllAccess.h"
#include "support/Files.h"
#include "support/EngineTest.h"

#include <korel/platform/Digest.h>

using namespace korel::test;

namespace {
const std::string kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";   // "abc"
const std::string kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";  // no bytes
}  // namespace

TEST(Md5, KnownDigests)
{
    korel::Md5 a;
    a.Update("a", 1);
    a.Update("bc", 2);
    EXPECT_EQ(korel::Md5::ToHex(a.Final()), kAbcMd5);
    korel::Md5 e;
    EXPECT_EQ(korel::Md5::ToHex(e.Final()), kEmptyMd5);
    EXPECT_THROW(e.Final(), std::logic_error);
}

TEST(VerifyBytesMd5, ComparesTheWholeTextIgnoringCase)
{
    auto abc = Bytes("abc");
    struct Case {
        std::string md5;
        bool match;
    } cases[] = {
        {kAbcMd5, true},
        {"900150983CD24FB0D6963F7D28E17F72", true},
        {" " + kAbcMd5, false},
        {kAbcMd5 + " ", false},
        {kAbcMd5 + "\n", false},
        {kAbcMd5.substr(0, 31), false},
        {"", false},
        {kEmptyMd5, false},
    };
    for (auto& c : cases) EXPECT_EQ(LoadDllAccess::VerifyBytesMd5(&abc, c.md5), c.match) << "'" << c.md5 << "'";
}

TEST(VerifyBytesMd5, NoBytesNeverVerify)
{
    std::vector<uint8_t> empty;
    EXPECT_FALSE(LoadDllAccess::VerifyBytesMd5(&empty, kEmptyMd5));
    EXPECT_FALSE(LoadDllAccess::VerifyBytesMd5(nullptr, kEmptyMd5));
}

class VerifyFileMd5 : public korel::test::EngineTest {};

TEST_F(VerifyFileMd5, FilesAndNonFiles)
{
    auto dir = TempDir();
    WriteFile(dir / "abc", "abc");
    WriteFile(dir / "empty", "");
    std::filesystem::create_directories(dir / "folder");
    EXPECT_TRUE(LoadDllAccess::VerifyFileMd5((dir / "abc").string(), kAbcMd5));
    EXPECT_TRUE(LoadDllAccess::VerifyFileMd5((dir / "abc").string(), "900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_FALSE(LoadDllAccess::VerifyFileMd5((dir / "abc").string(), kAbcMd5 + " "));
    EXPECT_FALSE(LoadDllAccess::VerifyFileMd5((dir / "abc").string(), ""));
    EXPECT_FALSE(LoadDllAccess::VerifyFileMd5((dir / "empty").string(), kEmptyMd5));
    EXPECT_FALSE(LoadDllAccess::VerifyFileMd5((dir / "folder").string(), kEmptyMd5));
    EXPECT_FALSE(LoadDllAccess::VerifyFileMd5((dir / "missing").string(), kAbcMd5));
    EXPECT_FALSE(LoadDllAccess::VerifyFileMd5("", kAbcMd5));
}

TEST_F(VerifyFileMd5, FileLargerThanOnePieceGivesTheWholeDigest)
{
    std::string big(3 * (1 << 20) + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 131) ^ (i >> 9));
    WriteFile(TempDir() / "big", big);
    korel::Md5 whole;
    whole.Update(big.data(), big.size());
    std::string md5 = korel::Md5::ToHex(whole.Final());
    EXPECT_TRUE(LoadDllAccess::VerifyFileMd5((TempDir() / "big").string(), md5));
    big.back() ^= 1;
    WriteFile(TempDir() / "big", big);
    EXPECT_FALSE(LoadDllAccess::VerifyFileMd5((TempDir() / "big").string(), md5));
}
