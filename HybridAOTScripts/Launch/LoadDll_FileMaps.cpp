// Roots, locations in the built-in data root, the two file maps and their look-ups.
#include "Launch/LoadDll.h"
#include "Launch/LoadDll_FileMapText.h"
#include "Launch/LoadDll_PathSafety.h"

#include <korel/core/TextCase.h>
#include <korel/log/Log.h>
#include <korel/net/WebRequest.h>
#include <korel/platform/Application.h>
#include <korel/scene/JsonParse.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;
using korel::Log;

namespace {

std::string Replace(std::string s, char from, char to)
{
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Builds the members of a file map from the parser's events; values nested inside a member are skipped.
class FileMapReader : public nlohmann::json_sax<nlohmann::json> {
public:
    using json = nlohmann::json;

    bool isNull = false;
    // Members in first-occurrence order, with an index beside them for repeated names; no value: not a string.
    std::vector<std::pair<std::string, std::optional<std::string>>> members;

    bool null() override { return depth == 0 ? (isNull = true) : Scalar(); }
    bool boolean(bool) override { return Scalar(); }
    bool number_integer(number_integer_t) override { return Scalar(); }
    bool number_unsigned(number_unsigned_t) override { return Scalar(); }
    bool number_float(number_float_t, const string_t&) override { return Scalar(); }
    bool binary(binary_t&) override { return Scalar(); }
    bool string(string_t& val) override
    {
        TopMustBeObject();
        if (depth == 1) Set(std::move(val));
        return true;
    }
    bool start_object(std::size_t) override
    {
        if (depth == 1) Set(std::nullopt);
        ++depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        TopMustBeObject();
        if (depth == 1) Set(std::nullopt);
        ++depth;
        return true;
    }
    bool key(string_t& val) override
    {
        if (depth == 1) currentKey = std::move(val);
        return true;
    }
    bool end_object() override { return --depth, true; }
    bool end_array() override { return --depth, true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override
    {
        if (auto* e = dynamic_cast<const json::parse_error*>(&ex)) throw *e;
        if (auto* e = dynamic_cast<const json::out_of_range*>(&ex)) throw *e;
        throw json::parse_error::create(101, position, ex.what(), nullptr);
    }

private:
    // The index: a flat table of places in `members` (plus one; 0 is free) by the name's hash, at most half full,
    // so that a map of a hundred thousand names neither allocates nor copies a name per member.
    struct Slot {
        size_t hash = 0;
        size_t member = 0;
    };
    std::vector<Slot> slots;
    size_t depth = 0;
    std::string currentKey;

    void TopMustBeObject() const
    {
        if (depth == 0) throw std::runtime_error("the md5 map is not a JSON object");
    }
    bool Scalar()
    {
        TopMustBeObject();
        if (depth == 1) Set(std::nullopt);
        return true;
    }
    void Set(std::optional<std::string> value)
    {
        if (2 * (members.size() + 1) > slots.size()) Grow();
        size_t h = std::hash<std::string_view>{}(currentKey), mask = slots.size() - 1;
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            Slot& s = slots[at];
            if (s.member == 0) {
                s = {h, members.size() + 1};
                members.emplace_back(std::move(currentKey), std::move(value));
                return;
            }
            if (s.hash == h && members[s.member - 1].first == currentKey) {
                members[s.member - 1].second = std::move(value);
                return;
            }
        }
    }
    void Grow()
    {
        std::vector<Slot> old(std::max<size_t>(64, slots.size() * 2));
        old.swap(slots);
        size_t mask = slots.size() - 1;
        for (const Slot& s : old)
            if (s.member != 0) {
                size_t at = s.hash & mask;
                while (slots[at].member != 0) at = (at + 1) & mask;
                slots[at] = s;
            }
    }
};

// The JSON reader's view of a file map: none for the JSON value null.
std::shared_ptr<LoadDll::Md5Map> ParseMd5Map(const std::string& text)
{
    auto members = ParseFileMapText(text);
    if (!members) return nullptr;
    auto map = std::make_shared<LoadDll::Md5Map>();
    for (auto& [key, value] : *members) map->emplace(std::move(key), std::move(value));
    return map;
}

const char* const kPlatformFolders[] = {"android", "ios", "webgl", "window", "windows"};

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> ParseFileMapText(std::string_view text)
{
    FileMapReader reader;
    korel::ParseJsonEvents(text, reader);
    if (reader.isNull) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> members;
    members.reserve(reader.members.size());
    for (auto& [key, value] : reader.members)
        if (value) members.emplace_back(std::move(key), std::move(*value));
    return members;
}

// A map text that the reader rejects: a warning naming the file and the cause, and false.
bool LoadDll::TryParseMd5Map(const std::string& text, const std::string& location, std::shared_ptr<Md5Map>& map)
{
    try {
        map = ParseMd5Map(text);
        return true;
    } catch (const std::exception& e) {
        Log::Warning(std::string(LogTag) + " parse md5 map failed: " + location + " error:" + e.what());
        map.reset();
        return false;
    }
}

std::string LoadDll::GetAotUpdateRootPath()
{
    return (fs::path(korel::Application::persistentDataPath()) / AotUpdateRootDirName).string();
}

std::string LoadDll::NormalizePath(const std::string& path)
{
    if (path.empty()) return "";
    return korel::ToLowerInvariant(Replace(path, '\\', '/'));
}

std::string LoadDll::NormalizeDir(const std::string& path)
{
    if (path.empty()) return "";
    std::string s = Replace(path, '\\', '/');
    if (s.back() != '/') s.push_back('/');
    return s;
}

bool LoadDll::IsWebRequestPath(const std::string& path)
{
    if (path.empty()) return false;
    return korel::AsciiStartsWithIgnoreCase(path, "jar:") || korel::AsciiStartsWithIgnoreCase(path, "http://") ||
           korel::AsciiStartsWithIgnoreCase(path, "https://") || korel::AsciiStartsWithIgnoreCase(path, "file://");
}

std::string LoadDll::ToStreamingAssetRequestUrl(const std::string& url) { return url; }

std::string LoadDll::GetBuiltinDataRootUrl(const std::string& relativePath)
{
    return ToStreamingAssetRequestUrl(NormalizeDir(korel::Application::streamingAssetsPath() + "/dataroot") + relativePath);
}

std::string LoadDll::GetDataRootFlatAssetPath(const std::string& asset)
{
    size_t cut = asset.find_last_of("/\\");
    std::string fileName = cut == std::string::npos ? asset : asset.substr(cut + 1);
    return korel::Application::streamingAssetsPath() + "/dataroot/" + fileName;
}

std::string LoadDll::GetLaunchPatchLocalPath(const std::string& mappedRelativePath, bool mustExist)
{
    if (mappedRelativePath.empty()) return "";
    std::string rel = Replace(mappedRelativePath, '\\', '/');
    if (IsEscapingRelativePath(rel)) return "";
    std::string path = (fs::path(GetAotUpdateRootPath()) / rel).string();
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return path;
    return mustExist ? "" : path;
}

bool LoadDll::TryGetMd5Name(const std::string& key, const std::shared_ptr<Md5Map>& md5Map,
                            std::optional<std::string>& md5Name)
{
    md5Name.reset();
    if (!md5Map || key.empty()) return false;
    auto it = md5Map->find(korel::ToLowerInvariant(Replace(key, '\\', '/')));
    if (it == md5Map->end()) return false;
    md5Name = it->second;
    return true;
}

bool LoadDll::TryGetMd5Name(const std::string& key, std::optional<std::string>& md5Name)
{
    return TryGetMd5Name(key, _localMd5Map, md5Name);
}

bool LoadDll::TryGetLaunchMd5Name(const std::string& key, const std::shared_ptr<Md5Map>& md5Map,
                                  std::optional<std::string>& md5Name)
{
    if (TryGetMd5Name(key, md5Map, md5Name)) return true;
    std::string k = NormalizePath(key);
    if (!StartsWith(k, "launch/")) return false;
    std::string rest = k.substr(7);
    for (const char* folder : kPlatformFolders)
        if (TryGetMd5Name(std::string("platformassets/") + folder + "/launch/" + rest, md5Map, md5Name)) return true;
    md5Name.reset();
    return false;
}

bool LoadDll::TryGetLaunchMd5Name(const std::string& key, std::optional<std::string>& md5Name)
{
    return TryGetLaunchMd5Name(key, _localMd5Map, md5Name);
}

std::string LoadDll::GetWebRequestPath(const std::string& asset) const
{
    std::string lower = korel::ToLowerInvariant(asset);
    std::optional<std::string> mapped;
    if (TryGetLaunchMd5Name(lower, mapped)) {
        std::string rel = korel::ToLowerCurrentCulture(*mapped);
        std::string p = GetLaunchPatchLocalPath(rel, true);
        if (!p.empty()) return p;
        Log::Info(std::string(LogTag) + " mapped launch asset missing in AotUpdate, fallback builtin. asset:" + lower + " mapped:" + rel);
    }
    std::optional<std::string> builtin;
    if (TryGetLaunchMd5Name(lower, _builtinMd5Map, builtin))
        return GetDataRootFlatAssetPath(korel::ToLowerCurrentCulture(*builtin));
    return GetDataRootFlatAssetPath(lower);
}

bool LoadDll::IsBuiltinFullAbmd5MapPath(const std::string& loadedPath)
{
    if (loadedPath.empty()) return false;
    std::string s = korel::ToLowerInvariant(Replace(loadedPath, '\\', '/'));
    std::string needle = "/dataroot/" + korel::ToLowerInvariant(AbMd5MapFileName) + ".bytes";
    return s.find(needle) != std::string::npos;
}

void LoadDll::ClearLocalMd5Map()
{
    if (_localMd5Map) {
        if (_localMd5Map != _builtinMd5Map) _localMd5Map->clear();
        _localMd5Map.reset();
    }
    _localMd5MapFromBuiltinFullMap = false;
}

korel::Routine LoadDll::InvokeMd5MapManagerLoad()
{
    _localMd5Map.reset();
    _localMd5MapFromBuiltinFullMap = false;
    std::optional<std::string> json;
    std::string source;
    std::shared_ptr<Md5Map> map;

    std::string url = "file://" + (fs::path(GetAotUpdateRootPath()) / LaunchMd5MapFileName).string();
    {
        korel::WebRequest request = korel::WebRequest::Get(url);
        co_await request.Send();
        if (request.succeeded() && request.hasBody()) {
            json = request.text();
            source = url;
        }
        Log::Info(std::string("KorelWebRequest AotUpdate map: ") + (!json || json->empty() ? "empty" : "loaded"));
        request.Dispose();
    }
    // An installed map that does not parse (a truncated download, say) counts as a missing one, so the package's
    // full map is read instead.
    if (json && !json->empty() && !TryParseMd5Map(*json, url, map)) json.reset();

    if (!json || json->empty()) {
        std::string url2 = GetBuiltinDataRootUrl(std::string(AbMd5MapFileName) + AbMd5MapFileExt);
        korel::WebRequest request = korel::WebRequest::Get(url2);
        co_await request.Send();
        if (request.succeeded() && request.hasBody()) {
            json = request.text();
            source = url2;
        }
        request.Dispose();
        if (json && !json->empty() && !TryParseMd5Map(*json, url2, map)) json.reset();
        if (!json || json->empty()) {
            Log::Warning(std::string(LogTag) + " 本地 md5 映射文件读取失败: " + url2);
            co_return;
        }
    }

    _localMd5Map = std::move(map);
    if (!_localMd5Map) {
        Log::Warning(std::string(LogTag) + " 本地 md5 映射解析失败。");
        co_return;
    }
    _localMd5MapFromBuiltinFullMap = IsBuiltinFullAbmd5MapPath(source);
    Log::Info(std::string(LogTag) + " 本地 md5 映射加载成功：" + std::to_string(_localMd5Map->size()) + " path:" + source);
    co_await LoadBuiltinMd5MapIfNeeded();
}

korel::Routine LoadDll::LoadBuiltinMd5MapIfNeeded()
{
    if (_builtinMd5Map) co_return;
    if (_localMd5MapFromBuiltinFullMap && _localMd5Map) {
        _builtinMd5Map = _localMd5Map;
        Log::Info(std::string(LogTag) + " 复用包内完整 md5 映射作为 builtin：" + std::to_string(_builtinMd5Map->size()));
        co_return;
    }
    std::string url = GetBuiltinDataRootUrl(std::string(AbMd5MapFileName) + AbMd5MapFileExt);
    std::optional<std::string> json;
    {
        korel::WebRequest request = korel::WebRequest::Get(url);
        co_await request.Send();
        if (request.succeeded() && request.hasBody()) json = request.text();
        request.Dispose();
    }
    std::shared_ptr<Md5Map> map;
    if (json && !json->empty() && !TryParseMd5Map(*json, url, map)) json.reset();
    if (!json || json->empty()) {
        Log::Warning(std::string(LogTag) + " 内置 md5 映射文件读取失败: " + url);
        co_return;
    }
    _builtinMd5Map = std::move(map);
    Log::Info(std::string(LogTag) + " 内置 md5 映射加载成功：" + std::to_string(_builtinMd5Map ? _builtinMd5Map->size() : 0) +
              " path:" + url);
}
