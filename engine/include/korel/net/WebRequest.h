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

// A GET request on the engine's web service (libcurl's multi interface, advanced once per frame at the start of
// the frame; it never blocks the frame loop). Locations: "http://", "https://" (certificates verified),
// "file://" and plain file paths. The body goes into memory, or straight into a file as it arrives.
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

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Engine internals.
namespace net {
// Advances every running transfer; the frame loop calls it (Stage::BeginFrame).
void Poll();
// Transfers started and not yet released.
size_t ActiveRequestCount();
// "file://" + the path with the characters that a URL cannot hold escaped.
std::string FileUrl(const std::string& path);
}  // namespace net

}  // namespace korel
