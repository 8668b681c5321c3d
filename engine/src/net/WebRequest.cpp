#include <korel/Engine.h>
#include <korel/core/TextCase.h>
#include <korel/log/Log.h>
#include <korel/net/WebRequest.h>
#include <korel/platform/Application.h>
#include <korel/platform/Digest.h>

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/TestAccess.h"

namespace korel {

namespace fs = std::filesystem;

namespace {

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
    if (AsciiStartsWithIgnoreCase(url, "file://")) {
        std::string rest = url.substr(7);
        if (AsciiStartsWithIgnoreCase(rest, "localhost/")) rest = rest.substr(9);
        std::error_code ec;
        if (fs::exists(rest, ec)) return rest;
        return PercentDecode(rest);
    }
    if (HasScheme(url)) return std::nullopt;
    return url;
}

std::string WriteError(const std::string& path) { return "Cannot write file: " + path + " (" + std::strerror(errno) + ")"; }

// Opens a download's target for writing from its start. A target that shares its data with other names (an
// install links twins) gets a file of its own first: truncating it in place would change every twin.
FILE* OpenTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1 && ::unlink(path.c_str()) != 0)
        return nullptr;
    return std::fopen(path.c_str(), "wb");
}

std::string OverSizeError(uint64_t limit, bool expected)
{
    if (expected) return "Response larger than its expected size of " + std::to_string(limit) + " bytes";
    return "Response larger than the limit of " + std::to_string(limit) +
           " bytes for a body in memory (settings member \"webRequestMaxMemoryBytes\")";
}

// Local files are read on the main thread in slices of at most this many bytes per frame, so that a large file
// never stalls a frame and a run on a virtual clock sees the same frames every time.
constexpr size_t kLocalBytesPerFrame = size_t(8) << 20;

// libcurl's largest receive buffer: a fast link then costs a few large writes instead of many small ones.
constexpr long kReceiveBufferBytes = CURL_MAX_READ_SIZE;

// A download into a file hands each piece of this size to the disk as it arrives, and has the disk's own cache
// flushed at every kFlushBytes: a durable install's flush of the whole file then finds little left to write (on a
// disk with a write cache, a flush after 512 MiB measured 0.3 s, after 64 MiB pieces 0.05 s).
constexpr uint64_t kWriteBackBytes = uint64_t(8) << 20;
constexpr uint64_t kFlushBytes = uint64_t(64) << 20;

// A transfer that receives less than this for the stall time makes no progress.
constexpr long kStallBytesPerSecond = 1024;

struct Limits {
    double connectSeconds = 15;
    long stallSeconds = 30;
    uint64_t maxMemoryBytes = uint64_t(64) << 20;
};

// A positive number of the package's settings; a bad value is named once per request and the default kept.
double SettingNumber(const char* key, double fallback, double max)
{
    const nlohmann::json& settings = Application::settings();
    if (!settings.is_object()) return fallback;
    auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    if (it->is_number()) {
        double v = it->get<double>();
        if (v > 0 && v <= max) return v;
    }
    Log::Warning(fmt::format("web requests: the settings member \"{}\" must be a positive number up to {:g}, not {}; "
                             "using {:g}",
                             key, max, it->dump().substr(0, 64), fallback));
    return fallback;
}

Limits ReadLimits()
{
    Limits l;
    l.connectSeconds = SettingNumber("webRequestConnectTimeout", l.connectSeconds, 86400);
    l.stallSeconds = long(std::ceil(SettingNumber("webRequestStallTimeout", double(l.stallSeconds), 86400)));
    l.maxMemoryBytes = uint64_t(SettingNumber("webRequestMaxMemoryBytes", double(l.maxMemoryBytes), 1e15));
    return l;
}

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

struct Service;

// Hashes a download on a thread of its own as its bytes arrive, so that the link and the hash each go at their own
// rate: the download then takes the longer of the two, not their sum. A body smaller than one block is hashed at
// the end on the transfer thread, without a thread.
class DigestPipe {
public:
    ~DigestPipe() { Stop(true); }

    // Transfer thread. Waits while kMaxQueued blocks wait for the hash, so memory stays bounded on a fast link.
    void Add(const char* data, size_t bytes)
    {
        while (bytes > 0) {
            if (m_filling.capacity() < kBlockBytes) m_filling.reserve(kBlockBytes);
            size_t n = std::min(bytes, kBlockBytes - m_filling.size());
            m_filling.insert(m_filling.end(), data, data + n);
            data += n;
            bytes -= n;
            if (m_filling.size() == kBlockBytes) Queue();
        }
    }

    // Transfer thread: the digest of every byte added, or empty after an error of the hash.
    std::string Finish()
    {
        if (!m_filling.empty()) {
            if (m_thread.joinable()) {
                Queue();
            } else {
                Hash(m_filling);
            }
        }
        Stop(false);
        if (m_failed) return {};
        try {
            return Md5::ToHex(m_md5.Final());
        } catch (const std::exception&) {
            return {};
        }
    }

private:
    static constexpr size_t kBlockBytes = size_t(256) << 10;
    static constexpr size_t kMaxQueued = 32;

    void Queue()
    {
        std::vector<uint8_t> next;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_thread.joinable()) m_thread = std::thread([this] { Loop(); });
            m_room.wait(lock, [&] { return m_queue.size() < kMaxQueued; });
            m_queue.push_back(std::move(m_filling));
            if (!m_spare.empty()) {
                next = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        m_work.notify_one();
        next.clear();
        m_filling = std::move(next);
    }

    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [&] { return m_closed || !m_queue.empty(); });
            if (m_queue.empty()) return;
            std::vector<uint8_t> block = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            Hash(block);
            block.clear();
            lock.lock();
            m_spare.push_back(std::move(block));
            m_room.notify_one();
        }
    }

    void Hash(const std::vector<uint8_t>& block)
    {
        if (m_failed) return;
        try {
            m_md5.Update(block.data(), block.size());
        } catch (const std::exception&) {
            m_failed = true;  // no digest, as when the transfer's own Add fails
        }
    }

    // Ends the thread once the queue is hashed, or at once with what waits dropped.
    void Stop(bool drop)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            if (drop) m_queue.clear();
        }
        m_work.notify_one();
        if (m_thread.joinable()) m_thread.join();
    }

    Md5 m_md5;  // the pipe's thread's while it runs
    bool m_failed = false;
    std::vector<uint8_t> m_filling;  // transfer thread
    std::mutex m_mutex;
    std::condition_variable m_work, m_room;
    std::deque<std::vector<uint8_t>> m_queue;
    std::vector<std::vector<uint8_t>> m_spare;
    bool m_closed = false;
    std::thread m_thread;
};

// One remote transfer, shared by the main thread and the transfer thread. The thread writes the body and, once
// libcurl is done, the outcome; the main thread reads them at its next frame. `mutex` guards everything but the
// counter, so a cancel from the main thread and a write on the transfer thread never overlap: once Cancel has
// returned, nothing more reaches the target file.
struct Transfer {
    Service* owner = nullptr;
    CURL* easy = nullptr;  // handed to the transfer thread once queued; only it touches the handle then
    std::string filePath;  // empty: into memory
    Limits limits;
    uint64_t limit = 0;  // the most bytes kept (0: none)
    bool limitIsExpected = false;
    std::atomic<uint64_t> received{0};

    std::mutex mutex;
    bool cancelled = false;
    FILE* file = nullptr;
    std::unique_ptr<DigestPipe> digest;  // of what went into the file, when asked for
    std::string fileMd5;                 // its result, once the transfer succeeded
    uint64_t fileBytes = 0, writtenBack = 0, flushedAt = 0;
    std::vector<uint8_t> body;
    bool gotBody = false;
    bool overLimit = false;
    bool fileFailed = false;
    std::string fileError;
    std::string statusLine;
    char errbuf[CURL_ERROR_SIZE] = {};
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    long code = 0;

    // Transfer thread.
    size_t OnBody(const char* ptr, size_t bytes);
    void Finish(CURLcode rc);
    // Main thread.
    void Cancel();
};

// Starts the disk write-back of each downloaded piece on a thread of its own: the call waits while the disk's queue
// is full, which must not hold up the link.
struct WriteBack {
    struct Piece {
        int fd;
        off_t offset, length;
        bool flush;  // the file's data so far, through the disk's cache
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Piece> pieces;
    bool quit = false;
    std::thread thread;

    // Transfer thread. The descriptor is a duplicate, so the piece outlives the file's close.
    void Add(int fd, uint64_t offset, uint64_t length, bool flush)
    {
        int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        if (!thread.joinable()) thread = std::thread([this] { Loop(); });
        pieces.push_back({own, off_t(offset), off_t(length), flush});
        wake.notify_one();
    }
    void Loop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return quit || !pieces.empty(); });
            if (quit) return;
            Piece p = pieces.front();
            pieces.pop_front();
            lock.unlock();
            // Without them (another file system) the data is still written at the install's flush.
            if (p.flush) {
                ::fdatasync(p.fd);
            } else {
                ::sync_file_range(p.fd, p.offset, p.length, SYNC_FILE_RANGE_WRITE);
            }
            ::close(p.fd);
            lock.lock();
        }
    }
    // Pieces not started yet are dropped: the kernel writes their data in any case.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_one();
        if (thread.joinable()) thread.join();
        for (auto& p : pieces) ::close(p.fd);
        pieces.clear();
        quit = false;
    }
};

// The web service of one process. A forked child gets a fresh one: the parent's transfer thread is not there.
struct Service {
    pid_t pid = ::getpid();
    CURLM* multi = nullptr;
    std::thread thread;

    // Between the threads.
    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> toAdd, toRemove, completed;
    std::condition_variable ended;  // something in completed
    bool quit = false;

    // Main thread: requests in flight.
    std::unordered_map<Transfer*, std::shared_ptr<WebRequest::State>> remote;
    std::vector<std::shared_ptr<WebRequest::State>> local;

    // Transfer thread.
    std::map<Transfer*, std::shared_ptr<Transfer>> running;
    WriteBack writeBack;
    void Loop();
    void Wake() { curl_multi_wakeup(multi); }
    void StopThread();
};

Service& S()
{
    static Service* s = nullptr;
    if (!s || s->pid != ::getpid()) s = new Service();  // never freed: a forked child drops its parent's
    return *s;
}

// Process-wide, like the engine's hook list that it stands for (a forked child keeps both).
bool s_pollHooked = false;
bool s_curlReady = false;

}  // namespace

struct WebRequest::State {
    std::string url;
    std::string filePath;  // empty: into memory
    uint64_t expectedSize = 0;
    bool digestFile = false;
    std::string fileMd5;
    bool started = false;
    bool done = false;
    bool released = false;
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    long code = 0;
    std::shared_ptr<std::vector<uint8_t>> data = std::make_shared<std::vector<uint8_t>>();
    bool gotBody = false;
    uint64_t downloaded = 0;

    std::shared_ptr<Transfer> transfer;  // remote
    std::unique_ptr<LocalJob> job;       // local
    void StepLocal();
    void Publish(Transfer& t);

    ~State() { Release(); }
    void Release();
};

namespace {

size_t Transfer::OnBody(const char* ptr, size_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (cancelled) return 0;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    gotBody = true;
    uint64_t total = received.load(std::memory_order_relaxed) + bytes;
    received.store(total, std::memory_order_relaxed);
    if (limit && total > limit) {
        overLimit = true;
        return 0;
    }
    if (filePath.empty()) {
        if (body.empty()) {
            curl_off_t length = -1;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > 0) body.reserve(size_t(limit ? std::min<uint64_t>(uint64_t(length), limit) : uint64_t(length)));
        }
        body.insert(body.end(), reinterpret_cast<const uint8_t*>(ptr), reinterpret_cast<const uint8_t*>(ptr) + bytes);
        return bytes;
    }
    if (status >= 400) return bytes;  // an error page never lands in the target file
    if (!file && !(file = OpenTarget(filePath))) {
        fileFailed = true;
        fileError = WriteError(filePath);
        return 0;
    }
    if (std::fwrite(ptr, 1, bytes, file) != bytes) {
        fileFailed = true;
        fileError = WriteError(filePath);
        return 0;
    }
    fileBytes += bytes;
    if (fileBytes - writtenBack >= kWriteBackBytes) {
        if (std::fflush(file) != 0) {
            fileFailed = true;
            fileError = WriteError(filePath);
            return 0;
        }
        const bool flush = fileBytes - flushedAt >= kFlushBytes;
        if (flush) flushedAt = fileBytes;
        owner->writeBack.Add(::fileno(file), writtenBack, fileBytes - writtenBack, flush);
        writtenBack = fileBytes;
    }
    if (digest) {
        // An error must not cross libcurl; without a digest the file is checked by reading it.
        try {
            digest->Add(ptr, bytes);
        } catch (const std::exception&) {
            digest.reset();
        }
    }
    return bytes;
}

size_t OnBodyCallback(char* ptr, size_t size, size_t n, void* user)
{
    return static_cast<Transfer*>(user)->OnBody(ptr, size * n);
}

size_t OnHeader(char* ptr, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    std::string line(ptr, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
        std::lock_guard<std::mutex> lock(t->mutex);
        t->statusLine = line;  // the last one wins after redirects
    }
    return size * n;
}

void Transfer::Finish(CURLcode rc)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (cancelled) return;
    if (file) {
        if (std::fclose(file) != 0 && !fileFailed) {
            fileFailed = true;
            fileError = WriteError(filePath);
        }
        file = nullptr;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (fileFailed) {
        result = WebRequestResult::DataProcessingError;
        error = fileError;
    } else if (overLimit || rc == CURLE_FILESIZE_EXCEEDED) {
        result = WebRequestResult::DataProcessingError;
        error = OverSizeError(limit, limitIsExpected);
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        // Connected means past the connection phase (with its TLS handshake), where the connect bound applies.
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        result = WebRequestResult::ConnectionError;
        error = pretransfer > 0 ? fmt::format("Transfer stalled: less than {} bytes a second for {} s (settings member "
                                              "\"webRequestStallTimeout\")",
                                              kStallBytesPerSecond, limits.stallSeconds)
                                : fmt::format("Connect timed out: no connection within {:g} s (settings member "
                                              "\"webRequestConnectTimeout\")",
                                              limits.connectSeconds);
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
            FILE* f = OpenTarget(filePath);
            if (!f || std::fclose(f) != 0) {
                result = WebRequestResult::DataProcessingError;
                error = WriteError(filePath);
            }
        }
        if (result == WebRequestResult::Success && digest) fileMd5 = digest->Finish();
    }
    digest.reset();  // a failed transfer's remaining blocks are not hashed
}

void Transfer::Cancel()
{
    std::lock_guard<std::mutex> lock(mutex);
    cancelled = true;
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    digest.reset();
    std::vector<uint8_t>().swap(body);
}

void Service::Loop()
{
    for (;;) {
        std::vector<std::shared_ptr<Transfer>> add, remove;
        bool stop;
        {
            std::lock_guard<std::mutex> lock(mutex);
            add.swap(toAdd);
            remove.swap(toRemove);
            stop = quit;
        }
        for (auto& t : add) {
            running[t.get()] = t;
            curl_multi_add_handle(multi, t->easy);
        }
        if (stop)
            for (auto& [key, t] : running) remove.push_back(t);
        for (auto& t : remove) {
            auto it = running.find(t.get());
            if (it == running.end()) continue;
            curl_multi_remove_handle(multi, t->easy);
            curl_easy_cleanup(t->easy);
            t->easy = nullptr;
            running.erase(it);
        }
        if (stop) return;
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* e = msg->easy_handle;
            CURLcode rc = msg->data.result;
            Transfer* key = nullptr;
            curl_easy_getinfo(e, CURLINFO_PRIVATE, &key);
            auto it = running.find(key);
            if (it == running.end()) continue;
            std::shared_ptr<Transfer> t = it->second;
            running.erase(it);
            t->Finish(rc);
            curl_multi_remove_handle(multi, e);
            curl_easy_cleanup(e);
            t->easy = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex);
                completed.push_back(std::move(t));
            }
            ended.notify_all();
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

// Hands what the transfers did over to their requests and steps the local reads, at the start of a frame.
void Poll()
{
    Service& s = S();
    if (s.thread.joinable()) {
        std::vector<std::shared_ptr<Transfer>> finished;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            finished.swap(s.completed);
        }
        // In the order the transfers ended; a released request is no longer listed.
        for (auto& t : finished) {
            auto it = s.remote.find(t.get());
            if (it == s.remote.end()) continue;
            std::shared_ptr<WebRequest::State> st = std::move(it->second);
            s.remote.erase(it);
            st->Publish(*t);
            st->transfer.reset();
        }
        for (auto& [t, st] : s.remote) st->downloaded = t->received.load(std::memory_order_relaxed);
    }
    auto local = s.local;  // a step may finish (and drop) a request
    for (auto& st : local) {
        if (!st->done && st->job) st->StepLocal();
        if (st->done) s.local.erase(std::remove(s.local.begin(), s.local.end(), st), s.local.end());
    }
}

Service& EnsureService(bool remote)
{
    if (!s_curlReady) {
        s_curlReady = true;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (!(info->features & CURL_VERSION_ASYNCHDNS))
            Log::Warning("web requests: this libcurl resolves names synchronously; a slow lookup holds up other transfers");
    }
    if (!s_pollHooked) {
        s_pollHooked = true;
        Engine::AddServiceHook(Engine::Stage::BeginFrame, Poll, -100);
    }
    Service& s = S();
    if (remote && !s.thread.joinable()) {
        s.multi = curl_multi_init();
        s.quit = false;
        s.thread = std::thread([&s] { s.Loop(); });
    }
    return s;
}

// Between runs of the engine the thread ends with its connections.
void Service::StopThread()
{
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    Wake();
    thread.join();
    writeBack.Stop();
    curl_multi_cleanup(multi);
    multi = nullptr;
    toAdd.clear();
    toRemove.clear();
    completed.clear();
}

// Requests are their holders' to release; the ones still in flight at shutdown were left behind.
const bool s_leftovers = [] {
    Engine::AddLeftoverCheck([] {
        Service& s = S();
        std::vector<std::shared_ptr<WebRequest::State>> left = s.local;
        for (auto& [t, st] : s.remote) left.push_back(st);
        for (auto& st : left) st->Release();
        s.local.clear();
        s.StopThread();
        return left.empty() ? std::string() : std::to_string(left.size()) + " web request(s) still in flight";
    });
    return true;
}();

void Start(const std::shared_ptr<WebRequest::State>& st)
{
    st->started = true;
    if (auto path = LocalPath(st->url)) {
        Service& s = EnsureService(false);
        st->job = std::make_unique<LocalJob>();
        st->job->path = *path;
        st->job->target = st->filePath;
        s.local.push_back(st);
        return;
    }
    if (!AsciiStartsWithIgnoreCase(st->url, "http://") && !AsciiStartsWithIgnoreCase(st->url, "https://")) {
        st->done = true;
        st->result = WebRequestResult::ConnectionError;
        st->error = "Unsupported protocol: " + st->url;
        return;
    }
    Service& s = EnsureService(true);
    auto t = std::make_shared<Transfer>();
    t->owner = &s;
    t->filePath = st->filePath;
    if (st->digestFile && !st->filePath.empty()) t->digest = std::make_unique<DigestPipe>();
    t->limits = ReadLimits();
    if (st->expectedSize > 0) {
        t->limit = st->expectedSize;
        t->limitIsExpected = true;
    }
    if (st->filePath.empty() && (!t->limit || t->limits.maxMemoryBytes < t->limit)) {
        t->limit = t->limits.maxMemoryBytes;
        t->limitIsExpected = false;
    }
    CURL* e = curl_easy_init();
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, st->url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(std::ceil(t->limits.connectSeconds * 1000)));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, t->limits.stallSeconds);
    if (t->limit) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->limit));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBodyCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    st->transfer = t;
    s.remote[t.get()] = st;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.toAdd.push_back(std::move(t));
    }
    s.Wake();
}

}  // namespace

void WebRequest::State::Release()
{
    if (released) return;
    released = true;
    if (transfer) {
        std::shared_ptr<Transfer> t = std::move(transfer);
        Service& s = S();
        if (t->owner == &s) {
            s.remote.erase(t.get());
            t->Cancel();
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.toRemove.push_back(std::move(t));
            }
            s.Wake();
        }
    }
    job.reset();
}

void WebRequest::State::Publish(Transfer& t)
{
    std::lock_guard<std::mutex> lock(t.mutex);
    result = t.result;
    error = t.error;
    code = t.code;
    gotBody = t.gotBody;
    fileMd5 = std::move(t.fileMd5);
    downloaded = t.received.load(std::memory_order_relaxed);
    data->swap(t.body);
    done = true;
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
        if (!j.target.empty() && !(j.out = OpenTarget(j.target)))
            return fail(WebRequestResult::DataProcessingError, WriteError(j.target));
    }
    std::vector<uint8_t> chunk(1 << 16);
    size_t budget = kLocalBytesPerFrame;
    while (budget > 0) {
        size_t n = std::fread(chunk.data(), 1, std::min(chunk.size(), budget), j.in);
        budget -= n;
        downloaded += n;
        if (expectedSize && downloaded > expectedSize)
            return fail(WebRequestResult::DataProcessingError, OverSizeError(expectedSize, true));
        if (n > 0) {
            gotBody = true;
            if (j.out) {
                if (std::fwrite(chunk.data(), 1, n, j.out) != n) return fail(WebRequestResult::DataProcessingError, WriteError(j.target));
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
                if (std::fclose(out) != 0) return fail(WebRequestResult::DataProcessingError, WriteError(j.target));
            }
            result = WebRequestResult::Success;
            done = true;
            job.reset();
            return;
        }
    }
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

void WebRequest::SetExpectedSize(uint64_t bytes)
{
    if (m_state && !m_state->started) m_state->expectedSize = bytes;
}

void WebRequest::DigestWrittenFile()
{
    if (m_state && !m_state->started) m_state->digestFile = true;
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
const std::string& WebRequest::writtenFileMd5() const
{
    static const std::string empty;
    return m_state ? m_state->fileMd5 : empty;
}

size_t net::TestAccess::ActiveRequestCount() { return S().remote.size() + S().local.size(); }

namespace net {

void WaitForTransfers(double seconds)
{
    Service& s = S();
    if (!s.thread.joinable() || s.remote.empty() || !(seconds > 0)) return;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.ended.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !s.completed.empty(); });
}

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
