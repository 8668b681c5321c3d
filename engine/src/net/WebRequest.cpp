#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/net/WebRequest.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace korel {

namespace fs = std::filesystem;

namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// "scheme:" at the head of a location (two letters at least, so a drive letter never counts).
bool HasScheme(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return i >= 2 && i < s.size() && s[i] == ':' && std::isalpha(static_cast<unsigned char>(s[0]));
}

std::string PercentDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(char(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A local location's file path, or nothing when the location is not local.
std::optional<std::string> LocalPath(const std::string& url)
{
    if (StartsWithNoCase(url, "file://")) {
        std::string rest = url.substr(7);
        if (StartsWithNoCase(rest, "localhost/")) rest = rest.substr(9);
        std::error_code ec;
        if (fs::exists(rest, ec)) return rest;
        return PercentDecode(rest);
    }
    if (HasScheme(url)) return std::nullopt;
    return url;
}

// Local files are read on the main thread in slices of at most this many bytes per frame, so that a large file
// never stalls a frame and a run on a virtual clock sees the same frames every time.
constexpr size_t kLocalBytesPerFrame = size_t(8) << 20;

struct LocalJob {
    std::string path, target;
    FILE* in = nullptr;
    FILE* out = nullptr;
    bool opened = false;
    ~LocalJob()
    {
        if (in) std::fclose(in);
        if (out) std::fclose(out);
    }
};

}  // namespace

struct WebRequest::State {
    std::string url;
    std::string filePath;  // empty: into memory
    bool started = false;
    bool done = false;
    bool released = false;
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    long code = 0;
    std::shared_ptr<std::vector<uint8_t>> data = std::make_shared<std::vector<uint8_t>>();
    bool gotBody = false;
    uint64_t downloaded = 0;

    // Remote transfers.
    CURL* easy = nullptr;
    FILE* file = nullptr;
    bool fileFailed = false;
    std::string fileError;
    std::string statusLine;
    char errbuf[CURL_ERROR_SIZE] = {};

    // Local files.
    std::unique_ptr<LocalJob> job;
    void StepLocal();

    ~State() { Release(); }
    void Release();
    void Finish(CURLcode rc);
};

namespace {

struct Service {
    CURLM* multi = nullptr;
    std::map<CURL*, std::shared_ptr<WebRequest::State>> remote;
    std::vector<std::shared_ptr<WebRequest::State>> local;
    bool hooked = false;
};
Service& S()
{
    static auto* s = new Service();
    return *s;
}

void EnsureService()
{
    auto& s = S();
    if (!s.multi) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        s.multi = curl_multi_init();
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (!(info->features & CURL_VERSION_ASYNCHDNS))
            Log::Warning("web requests: this libcurl resolves names synchronously; a slow lookup can stall a frame");
    }
    if (!s.hooked) {
        s.hooked = true;
        Engine::AddServiceHook(Engine::Stage::BeginFrame, [] { net::Poll(); }, -100);
    }
}

size_t OnBody(char* ptr, size_t size, size_t n, void* user)
{
    auto* st = static_cast<WebRequest::State*>(user);
    size_t bytes = size * n;
    long code = 0;
    curl_easy_getinfo(st->easy, CURLINFO_RESPONSE_CODE, &code);
    st->gotBody = true;
    st->downloaded += bytes;
    if (st->filePath.empty()) {
        st->data->insert(st->data->end(), reinterpret_cast<uint8_t*>(ptr), reinterpret_cast<uint8_t*>(ptr) + bytes);
        return bytes;
    }
    if (code >= 400) return bytes;  // an error page never lands in the target file
    if (!st->file) {
        st->file = std::fopen(st->filePath.c_str(), "wb");
        if (!st->file) {
            st->fileFailed = true;
            st->fileError = "Cannot write file: " + st->filePath + " (" + std::strerror(errno) + ")";
            return 0;
        }
    }
    if (std::fwrite(ptr, 1, bytes, st->file) != bytes) {
        st->fileFailed = true;
        st->fileError = "Cannot write file: " + st->filePath + " (" + std::strerror(errno) + ")";
        return 0;
    }
    return bytes;
}

size_t OnHeader(char* ptr, size_t size, size_t n, void* user)
{
    auto* st = static_cast<WebRequest::State*>(user);
    std::string line(ptr, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
        st->statusLine = line;  // the last one wins after redirects
    }
    return size * n;
}

void Start(const std::shared_ptr<WebRequest::State>& st)
{
    EnsureService();
    st->started = true;
    if (auto path = LocalPath(st->url)) {
        st->job = std::make_unique<LocalJob>();
        st->job->path = *path;
        st->job->target = st->filePath;
        S().local.push_back(st);
        return;
    }
    if (!StartsWithNoCase(st->url, "http://") && !StartsWithNoCase(st->url, "https://")) {
        st->done = true;
        st->result = WebRequestResult::ConnectionError;
        st->error = "Unsupported protocol: " + st->url;
        return;
    }
    CURL* e = curl_easy_init();
    st->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, st->url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, st->errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, st.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, st.get());
    curl_easy_setopt(e, CURLOPT_PRIVATE, st.get());
    S().remote[e] = st;
    curl_multi_add_handle(S().multi, e);
}

}  // namespace

void WebRequest::State::Release()
{
    if (released) return;
    released = true;
    if (easy) {
        if (S().multi) curl_multi_remove_handle(S().multi, easy);
        curl_easy_cleanup(easy);
        easy = nullptr;
    }
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    job.reset();
}

void WebRequest::State::StepLocal()
{
    auto fail = [&](WebRequestResult r, std::string e) {
        result = r;
        error = std::move(e);
        done = true;
        job.reset();
    };
    LocalJob& j = *job;
    if (!j.opened) {
        j.opened = true;
        std::error_code ec;
        if (j.path.empty() || !fs::is_regular_file(j.path, ec))
            return fail(WebRequestResult::ConnectionError,
                        "Cannot read file: " + j.path + (fs::is_directory(j.path, ec) ? " (a folder)" : " (no such file)"));
        if (!(j.in = std::fopen(j.path.c_str(), "rb")))
            return fail(WebRequestResult::ConnectionError, "Cannot read file: " + j.path + " (" + std::strerror(errno) + ")");
        if (!j.target.empty() && !(j.out = std::fopen(j.target.c_str(), "wb")))
            return fail(WebRequestResult::DataProcessingError,
                        "Cannot write file: " + j.target + " (" + std::strerror(errno) + ")");
    }
    std::vector<uint8_t> chunk(1 << 16);
    size_t budget = kLocalBytesPerFrame;
    while (budget > 0) {
        size_t n = std::fread(chunk.data(), 1, std::min(chunk.size(), budget), j.in);
        budget -= n;
        downloaded += n;
        if (n > 0) {
            gotBody = true;
            if (j.out) {
                if (std::fwrite(chunk.data(), 1, n, j.out) != n)
                    return fail(WebRequestResult::DataProcessingError,
                                "Cannot write file: " + j.target + " (" + std::strerror(errno) + ")");
            } else {
                data->insert(data->end(), chunk.begin(), chunk.begin() + long(n));
            }
        }
        if (n == 0 || std::feof(j.in) || std::ferror(j.in)) {
            if (std::ferror(j.in))
                return fail(WebRequestResult::ConnectionError, "Cannot read file: " + j.path + " (" + std::strerror(errno) + ")");
            if (j.out) {
                FILE* out = j.out;
                j.out = nullptr;
                if (std::fclose(out) != 0)
                    return fail(WebRequestResult::DataProcessingError,
                                "Cannot write file: " + j.target + " (" + std::strerror(errno) + ")");
            }
            result = WebRequestResult::Success;
            done = true;
            job.reset();
            return;
        }
    }
}

void WebRequest::State::Finish(CURLcode rc)
{
    if (file) {
        if (std::fclose(file) != 0 && !fileFailed) {
            fileFailed = true;
            fileError = "Cannot write file: " + filePath + " (" + std::strerror(errno) + ")";
        }
        file = nullptr;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (fileFailed) {
        result = WebRequestResult::DataProcessingError;
        error = fileError;
    } else if (rc != CURLE_OK) {
        result = WebRequestResult::ConnectionError;
        error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    } else if (code >= 400) {
        result = WebRequestResult::ProtocolError;
        error = statusLine.empty() ? "HTTP " + std::to_string(code) : statusLine;
    } else {
        result = WebRequestResult::Success;
        if (!filePath.empty() && !gotBody) {
            // An empty body still leaves its (empty) file.
            FILE* f = std::fopen(filePath.c_str(), "wb");
            if (!f || std::fclose(f) != 0) {
                result = WebRequestResult::DataProcessingError;
                error = "Cannot write file: " + filePath + " (" + std::strerror(errno) + ")";
            }
        }
    }
    done = true;
}

const char* WebRequestResultName(WebRequestResult r)
{
    switch (r) {
    case WebRequestResult::InProgress: return "InProgress";
    case WebRequestResult::Success: return "Success";
    case WebRequestResult::ConnectionError: return "ConnectionError";
    case WebRequestResult::ProtocolError: return "ProtocolError";
    case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    return "?";
}

WebRequest WebRequest::Get(const std::string& url)
{
    WebRequest r;
    r.m_state = std::make_shared<State>();
    r.m_state->url = url;
    return r;
}

WebRequest WebRequest::GetToFile(const std::string& url, const std::string& path)
{
    WebRequest r = Get(url);
    r.m_state->filePath = path;
    return r;
}

WebRequest::WebRequest(WebRequest&& o) noexcept : m_state(std::move(o.m_state)) {}

WebRequest& WebRequest::operator=(WebRequest&& o) noexcept
{
    if (this != &o) {
        Dispose();
        m_state = std::move(o.m_state);
    }
    return *this;
}

WebRequest::~WebRequest() { Dispose(); }

WaitCondition WebRequest::Send()
{
    auto st = m_state;
    if (!st) return WaitUntil([] { return true; });
    if (!st->started && !st->released) Start(st);
    std::weak_ptr<State> weak = st;
    // A released request counts as done, so a waiter never hangs on it.
    return WaitUntil([weak] {
        auto s = weak.lock();
        return !s || s->done || s->released;
    });
}

void WebRequest::Dispose()
{
    if (!m_state) return;
    auto st = std::move(m_state);
    st->Release();
    for (auto it = S().remote.begin(); it != S().remote.end();)
        it = it->second == st ? S().remote.erase(it) : std::next(it);
    auto& local = S().local;
    local.erase(std::remove(local.begin(), local.end(), st), local.end());
}

bool WebRequest::isDone() const { return m_state && m_state->done; }
WebRequestResult WebRequest::result() const { return m_state ? m_state->result : WebRequestResult::InProgress; }
const std::string& WebRequest::error() const
{
    static const std::string empty;
    return m_state ? m_state->error : empty;
}
long WebRequest::responseCode() const { return m_state ? m_state->code : 0; }
const std::string& WebRequest::url() const
{
    static const std::string empty;
    return m_state ? m_state->url : empty;
}
const std::vector<uint8_t>& WebRequest::data() const
{
    static const std::vector<uint8_t> empty;
    return m_state ? *m_state->data : empty;
}
std::shared_ptr<const std::vector<uint8_t>> WebRequest::body() const
{
    return m_state ? m_state->data : nullptr;
}
bool WebRequest::hasBody() const { return m_state && !m_state->data->empty(); }
std::string WebRequest::text() const
{
    if (!m_state) return {};
    return std::string(m_state->data->begin(), m_state->data->end());
}
uint64_t WebRequest::downloadedBytes() const { return m_state ? m_state->downloaded : 0; }

namespace net {

void Poll()
{
    auto& s = S();
    if (!s.multi) return;
    if (!s.remote.empty()) {
        int running = 0;
        curl_multi_perform(s.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* e = msg->easy_handle;
            CURLcode rc = msg->data.result;
            auto it = s.remote.find(e);
            if (it == s.remote.end()) continue;
            auto st = it->second;
            s.remote.erase(it);
            st->Finish(rc);
            curl_multi_remove_handle(s.multi, e);
            curl_easy_cleanup(e);
            st->easy = nullptr;
        }
    }
    auto local = s.local;  // a step may finish (and drop) a request
    for (auto& st : local) {
        if (!st->done && st->job) st->StepLocal();
        if (st->done) s.local.erase(std::remove(s.local.begin(), s.local.end(), st), s.local.end());
    }
}

size_t ActiveRequestCount() { return S().remote.size() + S().local.size(); }

std::string FileUrl(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace net

}  // namespace korel
