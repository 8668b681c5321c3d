#pragma once
// Loopback servers on plain sockets, for the faults that a proper server library will not commit: stalling,
// trickling, dropping a connection, lying about a length, never accepting.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korel::test {

// A socket listening on a free port of 127.0.0.1.
inline int ListenOnLoopback(int backlog, int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    ::listen(fd, backlog);
    return fd;
}

// A port of 127.0.0.1 on which nothing listens.
inline int ClosedPort()
{
    int port = 0;
    ::close(ListenOnLoopback(0, port));
    return port;
}

// One accepted connection whose request head has been read.
class RawConnection {
public:
    RawConnection(int fd, const std::atomic<bool>& stopping, std::mutex& m, std::condition_variable& cv)
        : m_fd(fd), m_stopping(stopping), m_mutex(m), m_cv(cv)
    {
    }
    // False once the peer has gone or the server stops.
    bool Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (m_stopping) return false;
            ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }
    // "HTTP/1.1 200 OK" with a Content-Length (unless it is negative) and the connection closed afterwards.
    bool SendHead(long long contentLength, const std::string& status = "200 OK", const std::string& extra = "")
    {
        std::string head = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + extra;
        if (contentLength >= 0) head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
        return Send(head + "\r\n");
    }
    // Waits, answering false when the server stops meanwhile.
    bool Sleep(std::chrono::milliseconds d)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return !m_cv.wait_for(lock, d, [&] { return m_stopping.load(); });
    }
    // Waits until the server stops.
    void Hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_stopping.load(); });
    }
    // True when the peer closed the connection within `d`.
    bool PeerClosedWithin(std::chrono::milliseconds d)
    {
        auto end = std::chrono::steady_clock::now() + d;
        char buf[4096];
        while (std::chrono::steady_clock::now() < end && !m_stopping) {
            timeval tv{0, 20000};
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
        }
        return false;
    }

    std::string head;  // the request line and headers
    std::string path;

private:
    int m_fd;
    const std::atomic<bool>& m_stopping;
    std::mutex& m_mutex;
    std::condition_variable& m_cv;
};

// Accepts connections on 127.0.0.1 and hands each, after its request head, to `handler` on a thread of its own;
// the connection is closed when the handler returns. Stopping (the destructor) wakes every handler.
class RawHttpServer {
public:
    using Handler = std::function<void(RawConnection&)>;
    explicit RawHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ListenOnLoopback(64, port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~RawHttpServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_all();
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_connMutex);
            for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
            threads.swap(m_threads);
        }
        for (auto& t : threads) t.join();
        ::close(m_listen);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // The request heads received so far, in order.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_connMutex);
        return m_requests;
    }

    int port = 0;

private:
    void AcceptLoop()
    {
        for (;;) {
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard<std::mutex> lock(m_connMutex);
            if (m_stopping) {
                ::close(fd);
                return;
            }
            m_open.push_back(fd);
            m_threads.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd)
    {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && ::recv(fd, &c, 1, 0) == 1) head.push_back(c);
        RawConnection conn(fd, m_stopping, m_mutex, m_cv);
        conn.head = head;
        auto sp = head.find(' ');
        if (sp != std::string::npos) conn.path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
        {
            std::lock_guard<std::mutex> lock(m_connMutex);
            m_requests.push_back(head);
        }
        if (!head.empty()) m_handler(conn);
        std::lock_guard<std::mutex> lock(m_connMutex);
        m_open.remove(fd);
        ::close(fd);
    }

    Handler m_handler;
    int m_listen = -1;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;  // for the handlers' waits
    std::condition_variable m_cv;
    std::thread m_acceptor;
    std::mutex m_connMutex;
    std::list<int> m_open;
    std::vector<std::thread> m_threads;
    std::vector<std::string> m_requests;
};

// A listening port whose accept queue is full, so a new connection attempt is never answered.
class UnansweredPort {
public:
    UnansweredPort()
    {
        m_listen = ListenOnLoopback(0, port);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port));
        for (int i = 0; i < 3; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            m_fill.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~UnansweredPort()
    {
        for (int fd : m_fill) ::close(fd);
        ::close(m_listen);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    int port = 0;

private:
    int m_listen = -1;
    std::vector<int> m_fill;
};

}  // namespace korel::test
