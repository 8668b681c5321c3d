#include <gtest/gtest.h>

#include <korel/scene/JsonParse.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

using nlohmann::json;

namespace {

std::string Nested(size_t depth, const std::string& inner = "1")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

}  // namespace

TEST(JsonParse, NestingUpToTheLimitParsesAndDeeperIsAParseError)
{
    EXPECT_NO_THROW(korel::ParseJson(Nested(korel::kJsonMaxDepth)));
    EXPECT_NO_THROW(korel::ParseJson("{\"a\":" + Nested(korel::kJsonMaxDepth - 1) + "}"));
    EXPECT_THROW(korel::ParseJson(Nested(korel::kJsonMaxDepth + 1)), json::parse_error);
    EXPECT_THROW(korel::ParseJson("{\"a\":" + Nested(korel::kJsonMaxDepth) + "}"), json::parse_error);
    // A text far deeper than any stack: refused before anything is built.
    try {
        korel::ParseJson(Nested(100000));
        ADD_FAILURE() << "no error";
    } catch (const json::parse_error& e) {
        EXPECT_NE(std::string(e.what()).find("deeper than 256 levels"), std::string::npos) << e.what();
        EXPECT_EQ(e.byte, korel::kJsonMaxDepth + 1);
    }
    // Brackets inside strings, escaped quotes included, are text.
    std::string brackets = "\"\\\"" + std::string(1000, '[') + "\"";
    EXPECT_EQ(korel::ParseJson("[" + brackets + "]")[0].get<std::string>().size(), 1001u);
    // Siblings do not add up.
    std::string siblings = "[";
    for (int i = 0; i < 1000; ++i) siblings += (i ? "," : "") + Nested(10);
    EXPECT_EQ(korel::ParseJson(siblings + "]").size(), 1000u);
}

TEST(JsonParse, EveryErrorIsAnErrorOfTheJsonLibrary)
{
    for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "1e400", "[-1e400]", "\"\\u12\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(korel::ParseJson(text), json::exception);
    }
    std::istringstream in(R"({"a": [1, 2]})");
    EXPECT_EQ(korel::ParseJson(in)["a"][1], 2);
}

TEST(JsonParse, EventsGoThroughTheSameLimit)
{
    struct Count : nlohmann::json_sax<json> {
        int values = 0;
        bool null() override { return ++values, true; }
        bool boolean(bool) override { return ++values, true; }
        bool number_integer(number_integer_t) override { return ++values, true; }
        bool number_unsigned(number_unsigned_t) override { return ++values, true; }
        bool number_float(number_float_t, const string_t&) override { return ++values, true; }
        bool string(string_t&) override { return ++values, true; }
        bool binary(binary_t&) override { return ++values, true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    } count;
    EXPECT_TRUE(korel::ParseJsonEvents(Nested(korel::kJsonMaxDepth), count));
    EXPECT_EQ(count.values, 1);
    EXPECT_THROW(korel::ParseJsonEvents(Nested(korel::kJsonMaxDepth + 1), count), json::parse_error);
    EXPECT_EQ(count.values, 1);
}

TEST(JsonParse, IntegersAndFloatsAreCheckedToFit)
{
    struct Case {
        const char* text;
        std::function<void(const json&)> convert;
        bool fits;
    };
    const Case cases[] = {
        {"3", [](const json& j) { EXPECT_EQ(korel::JsonInteger<int>(j), 3); }, true},
        {"-3.7", [](const json& j) { EXPECT_EQ(korel::JsonInteger<int>(j), -3); }, true},
        {"true", [](const json& j) { EXPECT_EQ(korel::JsonInteger<int>(j), 1); }, true},
        {"2147483647", [](const json& j) { EXPECT_EQ(korel::JsonInteger<int32_t>(j), INT32_MAX); }, true},
        {"-2147483648", [](const json& j) { EXPECT_EQ(korel::JsonInteger<int32_t>(j), INT32_MIN); }, true},
        {"2147483648", [](const json& j) { korel::JsonInteger<int32_t>(j); }, false},
        {"-2147483649", [](const json& j) { korel::JsonInteger<int32_t>(j); }, false},
        {"2147483647.5", [](const json& j) { EXPECT_EQ(korel::JsonInteger<int32_t>(j), INT32_MAX); }, true},
        {"2147483648.0", [](const json& j) { korel::JsonInteger<int32_t>(j); }, false},
        {"1e20", [](const json& j) { korel::JsonInteger<int>(j); }, false},
        {"-1e20", [](const json& j) { korel::JsonInteger<int64_t>(j); }, false},
        {"9223372036854775807", [](const json& j) { EXPECT_EQ(korel::JsonInteger<int64_t>(j), INT64_MAX); }, true},
        {"9223372036854775808", [](const json& j) { korel::JsonInteger<int64_t>(j); }, false},
        {"9.3e18", [](const json& j) { korel::JsonInteger<int64_t>(j); }, false},
        {"18446744073709551615", [](const json& j) { EXPECT_EQ(korel::JsonInteger<uint64_t>(j), UINT64_MAX); }, true},
        {"1.9e19", [](const json& j) { korel::JsonInteger<uint64_t>(j); }, false},
        {"-1", [](const json& j) { korel::JsonInteger<uint32_t>(j); }, false},
        {"-0.5", [](const json& j) { EXPECT_EQ(korel::JsonInteger<uint32_t>(j), 0u); }, true},
        {"256", [](const json& j) { korel::JsonInteger<uint8_t>(j); }, false},
        {"1.5", [](const json& j) { EXPECT_EQ(korel::JsonFloat(j), 1.5f); }, true},
        {"-3.4e38", [](const json& j) { EXPECT_FLOAT_EQ(korel::JsonFloat(j), -3.4e38f); }, true},
        {"3.5e38", [](const json& j) { korel::JsonFloat(j); }, false},
        {"-1e300", [](const json& j) { korel::JsonFloat(j); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        json j = korel::ParseJson(c.text);
        if (c.fits)
            EXPECT_NO_THROW(c.convert(j));
        else
            EXPECT_THROW(c.convert(j), json::out_of_range);
    }
    EXPECT_THROW(korel::JsonInteger<int>(json("3")), json::type_error);
    EXPECT_THROW(korel::JsonFloat(json::array()), json::type_error);
}
