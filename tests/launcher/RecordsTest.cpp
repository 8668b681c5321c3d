#include "LoadDllAccess.h"
#include "support/Files.h"
#include "support/EngineTest.h"

#include <korel/log/Log.h>

using namespace korel::test;
using Patch = LoadDllAccess::PatchVersion;
using PatchFile = LoadDllAccess::PatchFile;

namespace {

struct MapCase {
    const char* name;
    const char* text;
    bool maps;
};

// Every row must either map or fail as a whole, as the patch format says.
const MapCase kMapCases[] = {
    {"all members", R"({"ver":"v2","p":7,"files":[{"path":"a","md5":"m","size":3}]})", true},
    {"empty object", R"({})", true},
    {"extra members", R"({"ver":"v","x":[1,2],"files":[{"path":"a","other":{}}]})", true},
    {"null ver", R"({"ver":null,"p":1})", true},
    {"null files", R"({"files":null})", true},
    {"null path and md5", R"({"files":[{"path":null,"md5":null}]})", true},
    {"null element", R"({"files":[null,{"path":"a"}]})", true},
    {"p at int32 limits", R"({"p":-2147483648})", true},
    {"p max", R"({"p":2147483647})", true},
    {"size at int64 max", R"({"files":[{"size":9223372036854775807}]})", true},
    {"size at int64 min", R"({"files":[{"size":-9223372036854775808}]})", true},
    {"null p", R"({"p":null})", false},
    {"null size", R"({"files":[{"size":null}]})", false},
    {"p a string", R"({"p":"1"})", false},
    {"p fractional", R"({"p":1.5})", false},
    {"p above int32", R"({"p":2147483648})", false},
    {"p below int32", R"({"p":-2147483649})", false},
    {"size above int64", R"({"files":[{"size":9223372036854775808}]})", false},
    {"size a string", R"({"files":[{"size":"3"}]})", false},
    {"ver a number", R"({"ver":2})", false},
    {"ver a boolean", R"({"ver":true})", false},
    {"path a number", R"({"files":[{"path":1}]})", false},
    {"md5 an object", R"({"files":[{"md5":{}}]})", false},
    {"files an object", R"({"files":{"path":"a"}})", false},
    {"files a string", R"({"files":"a"})", false},
    {"element a number", R"({"files":[1]})", false},
    {"element an array", R"({"files":[[]]})", false},
    {"top level array", R"([{"ver":"v"}])", false},
    {"top level string", R"("v")", false},
    {"top level number", R"(3)", false},
    {"top level boolean", R"(true)", false},
    {"top level null", R"(null)", false},
    {"not JSON", R"({"ver":)", false},
    {"white space only", "  \n", false},
};

}  // namespace

TEST(PatchMapping, EachRowMapsOrFailsAsAWhole)
{
    for (const auto& c : kMapCases) {
        SCOPED_TRACE(c.name);
        if (c.maps)
            EXPECT_NO_THROW(ParseLaunchPatchVersion(c.text));
        else
            EXPECT_ANY_THROW(ParseLaunchPatchVersion(c.text));
    }
}

TEST(PatchMapping, FieldsTakeTheMembersInOrder)
{
    Patch v = ParseLaunchPatchVersion(
        R"({"ver":"v9","p":-3,"files":[{"path":"Launch\\X.korel3d","md5":"AB","size":12},null,{"path":"b"},{"path":"Launch\\X.korel3d","md5":"CD"}]})");
    EXPECT_EQ(v.ver, "v9");
    EXPECT_EQ(v.p, -3);
    ASSERT_TRUE(v.files);
    ASSERT_EQ(v.files->size(), 4u);
    EXPECT_EQ((*v.files)[0]->path, "Launch\\X.korel3d");
    EXPECT_EQ((*v.files)[0]->md5, "AB");
    EXPECT_EQ((*v.files)[0]->size, 12);
    EXPECT_FALSE((*v.files)[1].has_value());
    EXPECT_EQ((*v.files)[2]->path, "b");
    EXPECT_EQ((*v.files)[2]->md5, "");
    EXPECT_EQ((*v.files)[2]->size, 0);
    EXPECT_EQ((*v.files)[3]->md5, "CD");
}

TEST(PatchMapping, MissingOrNullMembersLeaveFieldsEmpty)
{
    Patch v = ParseLaunchPatchVersion(R"({"ver":null})");
    EXPECT_EQ(v.ver, "");
    EXPECT_EQ(v.p, 0);
    EXPECT_FALSE(v.files.has_value());
    EXPECT_FALSE(ParseLaunchPatchVersion(R"({"files":null})").files.has_value());
    auto empty = ParseLaunchPatchVersion(R"({"files":[]})");
    ASSERT_TRUE(empty.files);
    EXPECT_TRUE(empty.files->empty());
}

TEST(PatchMapping, MemberNamesMatchWithCase)
{
    Patch v = ParseLaunchPatchVersion(R"({"Ver":"x","P":"not read","Files":5,"files":[{"Path":"a","MD5":"b"}]})");
    EXPECT_EQ(v.ver, "");
    EXPECT_EQ((*v.files)[0]->path, "");
    EXPECT_EQ((*v.files)[0]->md5, "");
}

TEST(PatchMapping, FailureNamesTheMember)
{
    try {
        ParseLaunchPatchVersion(R"({"p":"1"})");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("\"p\""), std::string::npos) << e.what();
    }
}

TEST(GetJsonString, TextFormsAndErrors)
{
    auto j = nlohmann::json::parse(R"({"s":"Android","n":12,"f":1.5,"b":true,"o":{"a":1},"a":[1,"x"],"e":"","z":null})");
    EXPECT_EQ(LoadDllAccess::GetJsonString(&j, "s"), "Android");
    EXPECT_EQ(LoadDllAccess::GetJsonString(&j, "n"), "12");
    EXPECT_EQ(LoadDllAccess::GetJsonString(&j, "f"), "1.5");
    EXPECT_EQ(LoadDllAccess::GetJsonString(&j, "b"), "true");
    EXPECT_EQ(LoadDllAccess::GetJsonString(&j, "o"), R"({"a":1})");
    EXPECT_EQ(LoadDllAccess::GetJsonString(&j, "a"), R"([1,"x"])");
    EXPECT_EQ(LoadDllAccess::GetJsonString(&j, "e"), "");
    EXPECT_EQ(LoadDllAccess::GetJsonString(&j, "missing"), "");
    EXPECT_EQ(LoadDllAccess::GetJsonString(&j, "S"), "");
    EXPECT_EQ(LoadDllAccess::GetJsonString(nullptr, "s"), "");
    EXPECT_ANY_THROW(LoadDllAccess::GetJsonString(&j, "z"));
    for (const char* notObject : {"[1]", "\"s\"", "3", "null"}) {
        auto v = nlohmann::json::parse(notObject);
        EXPECT_ANY_THROW(LoadDllAccess::GetJsonString(&v, "s")) << notObject;
    }
}

class PersistentVersion : public korel::test::EngineTest {};

TEST_F(PersistentVersion, MissingFileGivesNothingSilently)
{
    korel::Application::SetPersistentDataPath(TempDir().string());
    EXPECT_FALSE(LoadDllAccess::TryLoadPersistentPlatformVersionText());
    std::filesystem::create_directories(TempDir() / "version.json");  // a folder is not the file
    EXPECT_FALSE(LoadDllAccess::TryLoadPersistentPlatformVersionText());
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(PersistentVersion, ReadsTheWholeTextAndLogsThePath)
{
    korel::Application::SetPersistentDataPath(TempDir().string());
    WriteFile(TempDir() / "version.json", "\xEF\xBB\xBF{\"ResUrl\":\"http://h/\"}\n");
    auto text = LoadDllAccess::TryLoadPersistentPlatformVersionText();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\"ResUrl\":\"http://h/\"}\n");
    EXPECT_TRUE(log->Contains("[LoadDll] load platform version from persistent: " + (TempDir() / "version.json").string()));
}

TEST_F(PersistentVersion, EmptyFileGivesEmptyTextAfterTheLine)
{
    korel::Application::SetPersistentDataPath(TempDir().string());
    WriteFile(TempDir() / "version.json", "");
    auto text = LoadDllAccess::TryLoadPersistentPlatformVersionText();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "");
    EXPECT_TRUE(log->ContainsPart("[LoadDll] load platform version from persistent: "));
}
