#pragma once
#include <korel/routine/Routine.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korel {

enum class WebRequestResult {
    InProgress,           // not sent, or not done yet
    Success,
    ConnectionError,      // no connection, name resolution, TLS, a missing local file, ...
    ProtocolError,        // an HTTP status of 400 or more; the status is in the error text
    DataProcessingError,  // the body could not be stored (the target file could not be written)
};
const char* WebRequestResultName(WebRequestResult r);

// A GET request on the engine's web service. Locations: "http://", "https://" (certificates verified), "file://"
// and plain file paths. The body goes into memory, or straight into a file as it arrives. The request sends no
// headers of its own beyond libcurl's defaults (no Accept-Encoding), so the body is kept exactly as served.
//
// Remote transfers run on the service's transfer thread (libcurl's multi interface), at the link's speed however
// long a frame takes; what they did becomes visible to the main thread at the start of its next frame: progress,
// then completion with its result. Local files are read on the main thread in slices per frame, so that a run on
// a virtual clock sees the same frames every time.
//
// A remote transfer has no total time limit, but it fails when it does not connect within the settings member
// "webRequestConnectTimeout" (seconds, default 15) or receives less than 1 KiB a second for
// "webRequestStallTimeout" (seconds, default 30). A body taken into memory from a server fails once it passes
// "webRequestMaxMemoryBytes" (default 64 MiB), and any download fails once it passes its expected size.
//
// A request is a move-only handle that owns the transfer: destroying it (or Dispose) releases it, so a routine
// that is abandoned while it waits releases its request with its frame.
//
//   korel::WebRequest request = korel::WebRequest::Get(url);
//   co_await request.Send();            // resumes on a later frame, once done
//   if (request.result() == korel::WebRequestResult::Success) use(request.text());
class WebRequest {
public:
    WebRequest() = default;
    static WebRequest Get(const std::string& url);
    // The body is written into `path` as it arrives (the folder must exist). The file is created when the
    // response is not an HTTP error; an empty successful body leaves an empty file.
    static WebRequest GetToFile(const std::string& url, const std::string& path);
    // The size the body should have, when it is known (0: unknown). Set before Send: the request fails as soon as
    // more bytes than this arrive, and nothing past it is kept.
    void SetExpectedSize(uint64_t bytes);
    // Asks a download into a file to digest (MD5) the body as the transfer thread writes it, so that a check
    // need not read the file again. Set before Send. Local files are not digested.
    void DigestWrittenFile();

    WebRequest(WebRequest&& o) noexcept;
    WebRequest& operator=(WebRequest&& o) noexcept;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest();

    // Starts the transfer (once; later calls only wait) and answers a wait that holds once it is done.
    WaitCondition Send();
    // Releases the transfer now; the handle becomes empty.
    void Dispose();

    bool valid() const { return bool(m_state); }
    bool isDone() const;
    WebRequestResult result() const;
    bool succeeded() const { return result() == WebRequestResult::Success; }
    // Empty on success.
    const std::string& error() const;
    // The HTTP status (0 for local files and when no response came).
    long responseCode() const;
    const std::string& url() const;
    // The body received into memory (empty for a file download).
    const std::vector<uint8_t>& data() const;
    // The same body, shared, for consumers that keep it past the request (none for an empty handle).
    std::shared_ptr<const std::vector<uint8_t>> body() const;
    bool hasBody() const;
    std::string text() const;
    uint64_t downloadedBytes() const;
    // The MD5 (32 lower-case hexadecimal digits) of every byte written into the target file, when the digest was
    // asked for and the request succeeded from a server; empty otherwise.
    const std::string& writtenFileMd5() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

namespace net {
// Waits, for at most `seconds` of real time, until a remote transfer in flight ends (or one that has ended is still
// to be seen by the next frame); returns at once when none is in flight. A frame loop that draws its frames back to
// back calls it between frames, so that while it waits on the network its frames leave the CPU to the transfers.
void WaitForTransfers(double seconds);

// The "file://" URL of a local path, with the characters that a URL cannot hold escaped; a request reads it back
// as that path.
std::string FileUrl(const std::string& path);
}  // namespace net

}  // namespace korel
