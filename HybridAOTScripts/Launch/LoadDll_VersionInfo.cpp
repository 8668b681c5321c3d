#include "Launch/LoadDll_VersionInfo.h"

#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/scene/JsonParse.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace fs = std::filesystem;

namespace {

using nlohmann::json;

const char* KindName(const json& v)
{
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::number_float: return "a fractional number";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "another kind";
    }
}

[[noreturn]] void Wrong(const char* member, const char* expected, const json& v)
{
    throw LaunchPatchMappingError(std::string("member \"") + member + "\": expected " + expected + ", found " + KindName(v));
}

void ReadString(const json& j, const char* member, std::string& out)
{
    auto it = j.find(member);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) Wrong(member, "a string", *it);
    out = it->get<std::string>();
}

template <class T>
void ReadInteger(const json& j, const char* member, const char* expected, T& out)
{
    auto it = j.find(member);
    if (it == j.end()) return;
    if (it->is_number_unsigned()) {
        auto v = it->get<uint64_t>();
        if (v > uint64_t(std::numeric_limits<T>::max())) Wrong(member, expected, *it);
        out = T(v);
    } else if (it->is_number_integer()) {
        auto v = it->get<int64_t>();
        if (v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max()))
            Wrong(member, expected, *it);
        out = T(v);
    } else {
        Wrong(member, expected, *it);
    }
}

}  // namespace

void from_json(const nlohmann::json& j, LoadDll::LaunchPatchFile& file)
{
    if (!j.is_object()) throw LaunchPatchMappingError(std::string("an element of \"files\" is ") + KindName(j) + ", not an object");
    LoadDll::LaunchPatchFile f;
    ReadString(j, "path", f.path);
    ReadString(j, "md5", f.md5);
    ReadInteger(j, "size", "an integer within the 64-bit signed range", f.size);
    file = std::move(f);
}

void from_json(const nlohmann::json& j, LoadDll::LaunchPatchVersion& version)
{
    if (!j.is_object()) throw LaunchPatchMappingError(std::string("the patch is ") + KindName(j) + ", not an object");
    LoadDll::LaunchPatchVersion v;
    ReadString(j, "ver", v.ver);
    ReadInteger(j, "p", "an integer within the 32-bit signed range", v.p);
    if (auto it = j.find("files"); it != j.end() && !it->is_null()) {
        if (!it->is_array()) Wrong("files", "an array", *it);
        v.files.emplace();
        v.files->reserve(it->size());
        for (const auto& e : *it) {
            if (e.is_null())
                v.files->push_back(std::nullopt);
            else
                v.files->push_back(e.get<LoadDll::LaunchPatchFile>());
        }
    }
    version = std::move(v);
}

LoadDll::LaunchPatchVersion ParseLaunchPatchVersion(const std::string& text)
{
    return korel::ParseJson(text).get<LoadDll::LaunchPatchVersion>();
}

std::string LoadDll::GetJsonString(const nlohmann::json* data, const std::string& key)
{
    if (!data) return "";
    if (!data->is_object()) throw std::runtime_error(std::string("the JSON value is ") + KindName(*data) + ", not an object");
    auto it = data->find(key);
    if (it == data->end()) return "";
    if (it->is_null()) throw std::runtime_error("member \"" + key + "\" is null");
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

std::optional<std::string> LoadDll::TryLoadPersistentPlatformVersionText()
{
    try {
        fs::path path = fs::path(korel::Application::persistentDataPath()) / "version.json";
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error(path.string() + ": " + std::strerror(errno));
        // Read through the stream itself: copying its buffer into another stream would take a read error for
        // the end of an empty file.
        in.exceptions(std::ios::badbit);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark is not part of the text
        korel::Log::Info(std::string(LogTag) + " load platform version from persistent: " + fs::absolute(path).string());
        return text;
    } catch (const std::exception& e) {
        korel::Log::Warning(std::string(LogTag) + " read persistent version.json failed: " + e.what());
        return std::nullopt;
    }
}

korel::Routine LoadDll::LoadLaunchVersionInfo(std::function<void(std::shared_ptr<LaunchVersionInfo>)> onLoaded)
{
    auto info = std::make_shared<LaunchVersionInfo>();
    korel::RoutineResult<std::optional<std::string>> verText;
    co_await StartRoutine(ReadText(GetBuiltinDataRootUrl("info/ver.json"), verText.Callback()));
    if (*verText && !(*verText)->empty()) {
        try {
            nlohmann::json data = korel::ParseJson(**verText);
            info->platform = korel::ToLowerCurrentCulture(GetJsonString(&data, "platform"));
            info->logicVersion = GetJsonString(&data, "logicVersion");
        } catch (const std::exception& e) {
            korel::Log::Warning(std::string(LogTag) + " parse info/ver.json failed: " + e.what());
        }
    }
    if (info->platform.empty()) info->platform = "develop";
    if (info->logicVersion.empty()) info->logicVersion = "1.1.1";

    korel::RoutineResult<std::optional<std::string>> platformVersionText(TryLoadPersistentPlatformVersionText());
    auto empty = [&] { return !*platformVersionText || (*platformVersionText)->empty(); };
    if (empty()) {
        const std::string platformUrl = GetBuiltinDataRootUrl("info/version_" + info->platform + ".json");
        co_await StartRoutine(ReadText(platformUrl, platformVersionText.Callback()));
        if (empty()) co_await StartRoutine(ReadText(GetBuiltinDataRootUrl("info/version.json"), platformVersionText.Callback()));
    }
    if (!empty()) {
        try {
            nlohmann::json data = korel::ParseJson(**platformVersionText);
            info->resUrl = NormalizeDir(GetJsonString(&data, "ResUrl"));
        } catch (const std::exception& e) {
            korel::Log::Warning(std::string(LogTag) + " parse platform version failed: " + e.what());
        }
    }
    if (onLoaded) onLoaded(info);
}
