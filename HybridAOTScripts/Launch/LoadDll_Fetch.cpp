// Fetches, downloads and MD5 checks.
#include "Launch/LoadDll.h"

#include <korel/core/TextCase.h>
#include <korel/log/Log.h>
#include <korel/net/WebRequest.h>
#include <korel/platform/Digest.h>

#include <filesystem>

namespace fs = std::filesystem;

bool LoadDll::VerifyBytesMd5(const std::vector<uint8_t>* data, const std::string& expectedMd5)
{
    if (!data || data->empty() || expectedMd5.empty()) return false;
    korel::Md5 md5;
    md5.Update(data->data(), data->size());
    return korel::AsciiEqualsIgnoreCase(korel::Md5::ToHex(md5.Final()), expectedMd5);
}

bool LoadDll::VerifyFileMd5(const std::string& path, const std::string& expectedMd5, const std::atomic<bool>* stop)
{
    if (path.empty() || expectedMd5.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    // Digested in pieces: the same answer as reading it whole, with bounded memory.
    korel::Md5::FileDigest file = korel::Md5::OfFile(path, stop);
    if (file.size == 0) return false;  // an empty file never verifies, as empty bytes do not
    return korel::AsciiEqualsIgnoreCase(korel::Md5::ToHex(file.digest), expectedMd5);
}

korel::WorkerJob<bool> LoadDll::VerifyFileMd5OnWorker(std::string path, std::string expectedMd5)
{
    return korel::WorkerJob<bool>([path = std::move(path), md5 = std::move(expectedMd5)](const std::atomic<bool>& stop) {
        return VerifyFileMd5(path, md5, &stop);
    });
}

std::optional<bool> LoadDll::MatchWrittenMd5(const korel::WebRequest& request, const std::string& path,
                                             const std::string& expectedMd5)
{
    // Only a digest of the whole file as it stands now answers for it; anything else is read again.
    const std::string& written = request.writtenFileMd5();
    std::error_code ec;
    if (written.empty() || request.downloadedBytes() == 0 || fs::file_size(path, ec) != request.downloadedBytes() || ec)
        return std::nullopt;
    return !expectedMd5.empty() && korel::AsciiEqualsIgnoreCase(written, expectedMd5);
}

korel::Routine LoadDll::ReadText(std::string url, std::function<void(const std::string&)> onLoaded)
{
    korel::WebRequest request = korel::WebRequest::Get(ToStreamingAssetRequestUrl(url));
    co_await request.Send();
    if (request.succeeded()) {
        if (onLoaded) onLoaded(request.text());
    } else {
        korel::Log::Warning(std::string(LogTag) + " read failed: " + url + " error:" + request.error());
    }
    request.Dispose();
}

korel::Routine LoadDll::DownloadAndVerifyLaunchFile(std::string url, std::string savePath, std::string md5,
                                                    std::function<void(bool)> onFailed, int64_t expectedSize)
{
    if (onFailed) onFailed(false);
    korel::WebRequest request = korel::WebRequest::GetToFile(url, savePath);
    if (expectedSize > 0) request.SetExpectedSize(uint64_t(expectedSize));
    request.DigestWrittenFile();
    co_await request.Send();
    std::error_code ec;
    if (request.succeeded() && fs::is_regular_file(savePath, ec)) {
        std::optional<bool> matchedInFlight = MatchWrittenMd5(request, savePath, md5);
        request.Dispose();
        bool matches = matchedInFlight.value_or(false);
        if (!matchedInFlight) {
            // A large file takes many frames to digest: the check runs on a worker while this routine waits.
            korel::WorkerJob<bool> check = VerifyFileMd5OnWorker(savePath, md5);
            try {
                matches = co_await check;
            } catch (...) {
                // The error still ends this routine, but never with "false" as the last report: a file that
                // could not be checked must not be installed.
                if (onFailed) onFailed(true);
                throw;
            }
        }
        if (!matches) {
            korel::Log::Warning(std::string(LogTag) + " md5 mismatch: " + savePath);
            if (onFailed) onFailed(true);
        }
    } else {
        korel::Log::Warning(std::string(LogTag) + " download failed: " + url + " error:" + request.error());
        if (onFailed) onFailed(true);
        request.Dispose();
    }
}

korel::Routine LoadDll::VerifyStreamingAssetMd5(std::string relativePath, std::string expectedMd5,
                                                std::function<void(bool)> onResult)
{
    if (relativePath.empty() || expectedMd5.empty()) {
        if (onResult) onResult(false);
        co_return;
    }
    korel::WebRequest request = korel::WebRequest::Get(GetBuiltinDataRootUrl(relativePath));
    co_await request.Send();
    if (request.succeeded()) {
        if (onResult) {
            // A built-in archive may be large: its digest too runs on a worker while this routine waits.
            std::shared_ptr<const std::vector<uint8_t>> body = request.body();
            korel::WorkerJob<bool> check(
                [body, expectedMd5](const std::atomic<bool>&) { return VerifyBytesMd5(body.get(), expectedMd5); });
            bool matches = co_await check;
            onResult(matches);
        }
    } else {
        if (onResult) onResult(false);
    }
    request.Dispose();
}
