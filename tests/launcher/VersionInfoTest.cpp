#include "RemoteFixture.h"

using namespace selfupdate_test;
using Info = LoadDllAccess::VersionInfo;

class VersionInfo : public RemoteTest {
protected:
    std::shared_ptr<Info> Load()
    {
        std::vector<std::shared_ptr<Info>> got;
        Run(LoadDllAccess::LoadLaunchVersionInfo(*Launcher(), [&](std::shared_ptr<Info> i) { got.push_back(i); }), Launcher());
        EXPECT_EQ(got.size(), 1u);
        EXPECT_TRUE(got.empty() || got[0]);
        return got.empty() ? nullptr : got[0];
    }
    std::string BuiltinUrl(const std::string& rel) { return (streaming.string() + "/dataroot/") + rel; }
};

TEST_F(VersionInfo, ReadsAllThreeFields)
{
    WriteFile(dataroot / "info" / "ver.json", R"({"platform":"Android","logicVersion":"2.0.1"})");
    WriteFile(dataroot / "info" / "version_android.json", R"({"ResUrl":"http://cdn.example/res"})");
    WriteFile(dataroot / "info" / "version.json", R"({"ResUrl":"http://wrong/"})");
    auto info = Load();
    EXPECT_EQ(info->platform, "android");
    EXPECT_EQ(info->logicVersion, "2.0.1");
    EXPECT_EQ(info->resUrl, "http://cdn.example/res/");
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(VersionInfo, NothingReadableGivesTheDefaults)
{
    auto info = Load();
    EXPECT_EQ(info->platform, "develop");
    EXPECT_EQ(info->logicVersion, "1.1.1");
    EXPECT_EQ(info->resUrl, "");
    // ver.json, then both platform files, each with its read warning.
    EXPECT_EQ(log->entries().size(), 3u);
    EXPECT_TRUE(log->ContainsPart("[LoadDll] read failed: " + BuiltinUrl("info/ver.json") + " error:"));
    EXPECT_TRUE(log->ContainsPart("[LoadDll] read failed: " + BuiltinUrl("info/version_develop.json") + " error:"));
    EXPECT_TRUE(log->ContainsPart("[LoadDll] read failed: " + BuiltinUrl("info/version.json") + " error:"));
}

TEST_F(VersionInfo, VerFileCases)
{
    struct Case {
        const char* text;
        const char* platform;
        const char* logicVersion;
        bool warning;
    } cases[] = {
        {R"({"platform":"Android"})", "android", "1.1.1", false},
        {R"({"platform":"","logicVersion":""})", "develop", "1.1.1", false},
        {R"({"platform":null,"logicVersion":"3.1"})", "develop", "1.1.1", true},
        {R"({"platform":"ios","logicVersion":null})", "ios", "1.1.1", true},
        {R"({"platform":42,"logicVersion":7})", "42", "7", false},
        {R"({"platform":"WebGL","logicVersion":"1.2","extra":{}})", "webgl", "1.2", false},
        {R"(["platform"])", "develop", "1.1.1", true},
        {"not json", "develop", "1.1.1", true},
        {"", "develop", "1.1.1", false},
    };
    WriteFile(dataroot / "info" / "version.json", R"({"ResUrl":"http://h/"})");
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        log->Clear();
        WriteFile(dataroot / "info" / "ver.json", c.text);
        auto info = Load();
        EXPECT_EQ(info->platform, c.platform);
        EXPECT_EQ(info->logicVersion, c.logicVersion);
        EXPECT_EQ(log->ContainsPart("[LoadDll] parse info/ver.json failed: "), c.warning);
        // The platform file of the platform read is tried first, then the plain one.
        EXPECT_TRUE(log->ContainsPart("[LoadDll] read failed: " + BuiltinUrl("info/version_" + std::string(c.platform) + ".json")));
        EXPECT_EQ(info->resUrl, "http://h/");
    }
}

TEST_F(VersionInfo, TurkishCultureLowerCasesTheDottedI)
{
    korel::Application::SetSystemLanguage("tr-TR");
    WriteFile(dataroot / "info" / "ver.json", R"({"platform":"WINDOWS"})");
    auto info = Load();
    EXPECT_EQ(info->platform, "w\xc4\xb1ndows");  // culture rules: I becomes a dotless i
}

TEST_F(VersionInfo, ResUrlForms)
{
    WriteFile(dataroot / "info" / "ver.json", R"({"platform":"android"})");
    struct Case {
        const char* text;
        const char* resUrl;
        bool warning;
    } cases[] = {
        {R"({"ResUrl":"http://h/a"})", "http://h/a/", false},
        {R"({"ResUrl":"http://h/a/"})", "http://h/a/", false},
        {R"({"ResUrl":"file:///C:\\res\\"})", "file:///C:/res/", false},
        {R"({"ResUrl":""})", "", false},
        {R"({"resurl":"http://h/"})", "", false},
        {R"({"ResUrl":null})", "", true},
        {R"([1])", "", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        log->Clear();
        WriteFile(dataroot / "info" / "version_android.json", c.text);
        auto info = Load();
        EXPECT_EQ(info->resUrl, c.resUrl);
        EXPECT_EQ(log->ContainsPart("[LoadDll] parse platform version failed: "), c.warning);
    }
}

TEST_F(VersionInfo, PersistentFileWinsEvenWhenBroken)
{
    WriteFile(dataroot / "info" / "ver.json", R"({"platform":"android"})");
    WriteFile(dataroot / "info" / "version_android.json", R"({"ResUrl":"http://builtin/"})");
    WriteFile(persistent / "version.json", "not json");
    auto info = Load();
    EXPECT_EQ(info->resUrl, "");
    EXPECT_TRUE(log->Contains("[LoadDll] load platform version from persistent: " + (persistent / "version.json").string()));
    EXPECT_TRUE(log->ContainsPart("[LoadDll] parse platform version failed: "));
    EXPECT_FALSE(log->ContainsPart("read failed"));

    log->Clear();
    WriteFile(persistent / "version.json", R"({"ResUrl":"http://persistent"})");
    EXPECT_EQ(Load()->resUrl, "http://persistent/");
}

TEST_F(VersionInfo, EmptyPersistentFileFallsBackToTheBuiltinOnes)
{
    WriteFile(dataroot / "info" / "ver.json", R"({"platform":"android"})");
    WriteFile(dataroot / "info" / "version.json", R"({"ResUrl":"http://plain/"})");
    WriteFile(persistent / "version.json", "");
    auto info = Load();
    EXPECT_EQ(info->resUrl, "http://plain/");
    EXPECT_TRUE(log->ContainsPart("[LoadDll] load platform version from persistent: "));
    EXPECT_TRUE(log->ContainsPart("[LoadDll] read failed: " + BuiltinUrl("info/version_android.json")));
    EXPECT_LT(log->IndexOf("[LoadDll] load platform version from persistent: " + (persistent / "version.json").string()),
              int(log->entries().size()) - 1);
}
