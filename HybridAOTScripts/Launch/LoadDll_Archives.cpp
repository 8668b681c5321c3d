// Launch archives: prefix blocks, the two loading branches, the registry and the unload.
#include "Launch/LoadDll.h"

#include <korel/log/Log.h>
#include <korel/net/WebRequest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using korel::Log;

LoadDll::LaunchAssetBundle LoadDll::GetAssetBundle(const std::string& dllName)
{
    if (dllName.empty()) return {};
    auto it = assetDatas.find(dllName);
    return it == assetDatas.end() ? LaunchAssetBundle() : it->second;
}

void LoadDll::StoreAssetBundle(const std::string& key, const LaunchAssetBundle& ab)
{
    if (key.empty() || !ab.alive()) return;
    assetDatas[key] = ab;
}

void LoadDll::UnloadLaunchAssetBundles(const std::set<std::string>* keepKeys)
{
    if (assetDatas.empty()) {
        AssemblyAssetBundle = {};
        return;
    }
    // One walk, each archive taken out before it unloads (an unload does not touch the registry).
    for (auto it = assetDatas.begin(); it != assetDatas.end();) {
        if (keepKeys && keepKeys->count(it->first)) {
            ++it;
            continue;
        }
        LaunchAssetBundle ab = std::move(it->second);
        it = assetDatas.erase(it);
        if (ab.alive()) ab->Unload(false);
    }
    if (keepKeys && keepKeys->count("launchassemble")) return;
    AssemblyAssetBundle = {};
}

bool LoadDll::HasKorelFsHeader(const std::vector<uint8_t>* bytes, int32_t offset)
{
    if (!bytes || offset < 0 || bytes->size() < size_t(offset) + 7) return false;
    return std::memcmp(bytes->data() + offset, "KorelFS", 7) == 0;
}

int32_t LoadDll::DetectLaunchAssetBundleOffset(const std::vector<uint8_t>& bytes, int32_t length)
{
    length = std::min<int32_t>(length, int32_t(std::min<size_t>(bytes.size(), INT32_MAX)));
    if (length < 7) return 0;
    int32_t result = 0;
    for (int32_t layer = 0; layer <= MaxLaunchAssetBundleOffsetLayers; ++layer) {
        int32_t p = layer * LaunchAssetBundleOffset;
        if (!HasKorelFsHeader(&bytes, p)) return result;
        if (layer == MaxLaunchAssetBundleOffsetLayers) return p;
        result = p;
        if (p + LaunchAssetBundleOffset + 7 > length) return p;
    }
    return result;
}

int32_t LoadDll::DetectLaunchAssetBundleOffset(const std::vector<uint8_t>* bytes)
{
    if (!bytes) return 0;
    return DetectLaunchAssetBundleOffset(*bytes, int32_t(std::min<size_t>(bytes->size(), INT32_MAX)));
}

uint32_t LoadDll::DetectLaunchAssetBundleOffset(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return uint32_t(LaunchAssetBundleOffset);
    int fd = -1;
    try {
        std::vector<uint8_t> buffer(60);
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error(std::strerror(errno));
        ssize_t n = ::read(fd, buffer.data(), buffer.size());  // one read, as the file's first bytes come
        if (n < 0) throw std::runtime_error(std::strerror(errno));
        ::close(fd);
        return uint32_t(DetectLaunchAssetBundleOffset(buffer, int32_t(n)));
    } catch (const std::exception& e) {
        if (fd >= 0) ::close(fd);
        Log::Warning(std::string(LogTag) + " detect launch ab offset failed: " + path + " error:" + e.what());
        return uint32_t(LaunchAssetBundleOffset);
    }
}

korel::Routine LoadDll::LoadAssetBundleFromBytes(std::shared_ptr<const std::vector<uint8_t>> bytes, int32_t offset,
                                                 std::function<void(LaunchAssetBundle)> onLoaded)
{
    if (onLoaded) onLoaded({});
    if (!bytes || (offset >= 0 && size_t(offset) >= bytes->size())) co_return;
    std::shared_ptr<const std::vector<uint8_t>> archive = bytes;
    if (offset >= 1) archive = std::make_shared<const std::vector<uint8_t>>(bytes->begin() + offset, bytes->end());
    auto request = korel::AssetBundle::LoadFromMemoryAsync(archive);
    co_await request->Wait();
    if (onLoaded) onLoaded(request->assetBundle());
}

korel::Routine LoadDll::LoadLaunchAssetBundle(std::string path, std::function<void(LaunchAssetBundle)> onLoaded)
{
    if (onLoaded) onLoaded({});
    if (path.empty()) co_return;
    if (IsWebRequestPath(path)) {
        korel::WebRequest request = korel::WebRequest::Get(path);
        co_await request.Send();
        if (!request.succeeded()) {
            Log::Error(std::string(LogTag) + " load launch ab bytes failed: " + path + " error:" + request.error());
            request.Dispose();
            co_return;
        }
        if (!request.hasBody()) {
            Log::Error(std::string(LogTag) + " launch ab bytes invalid: " + path);
            request.Dispose();
            co_return;
        }
        auto body = request.body();
        int32_t offset = DetectLaunchAssetBundleOffset(body.get());
        korel::RoutineResult<LaunchAssetBundle> holder;
        co_await LoadAssetBundleFromBytes(body, offset, holder.Callback());
        if (onLoaded) onLoaded(*holder);
        request.Dispose();
        co_return;
    }
    uint32_t offset = DetectLaunchAssetBundleOffset(path);
    auto request = korel::AssetBundle::LoadFromFileAsync(path, 0, offset);
    co_await request->Wait();
    if (onLoaded) onLoaded(request->assetBundle());
}

korel::Routine LoadDll::DownLoadAB(std::function<void()> onDownloadComplete)
{
    static const char* const keys[] = {"launchupdate", "launchassemble", "launchmainscene"};
    for (const char* key : keys) {
        std::string path = GetWebRequestPath(std::string("Launch/") + key + ".korel3d");
        Log::Info("ab load path " + path);
        korel::RoutineResult<LaunchAssetBundle> holder;
        co_await StartRoutine(LoadLaunchAssetBundle(path, holder.Callback()));
        if (holder->alive())
            assetDatas[key] = *holder;
        else
            Log::Error("launch ab load failed: " + path);
    }
    ClearLocalMd5Map();
    if (onDownloadComplete) onDownloadComplete();
}
