#include "bounded_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace devserver {

namespace {

using Clock = std::chrono::steady_clock;

int millisUntil(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millisUntil(deadline));
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

void addressOf(int fd, bool peer, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length)
                        : ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ip.clear();
    port = -1;
    if (rc != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A connection's socket, read through a small buffer. Reads wait at most until the request's
// deadline, writes until the answer's; after either has passed, the stream reports failure and
// the library ends the request.
class DeadlineStream : public httplib::Stream
{
public:
    DeadlineStream(int fd, std::chrono::milliseconds requestTime)
        : _fd(fd)
        , _requestTime(requestTime)
    {}

    // A new request: its bytes must arrive within the request time from now.
    void startRequest()
    {
        _readDeadline = Clock::now() + _requestTime;
        _writeDeadline.reset();
    }
    bool hasBuffered() const { return _begin < _end; }

    bool is_readable() const override
    {
        return hasBuffered() || waitFor(_fd, POLLIN, _readDeadline);
    }
    bool is_writable() const override { return waitFor(_fd, POLLOUT, writeDeadline()); }

    ssize_t read(char *ptr, std::size_t size) override
    {
        if (!hasBuffered()) {
            if (!waitFor(_fd, POLLIN, _readDeadline))
                return -1;
            ssize_t n;
            do {
                n = ::recv(_fd, _buffer, sizeof _buffer, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            _begin = 0;
            _end = static_cast<std::size_t>(n);
        }
        const std::size_t count = std::min(size, _end - _begin);
        std::memcpy(ptr, _buffer + _begin, count);
        _begin += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char *ptr, std::size_t size) override
    {
        if (!_writeDeadline)
            _writeDeadline = Clock::now() + _requestTime;
        if (!waitFor(_fd, POLLOUT, *_writeDeadline))
            return -1;
        ssize_t n;
        do {
            n = ::send(_fd, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(_fd, true, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(_fd, false, ip, port);
    }
    socket_t socket() const override { return _fd; }

private:
    Clock::time_point writeDeadline() const
    {
        return _writeDeadline.value_or(Clock::now() + _requestTime);
    }

    int _fd;
    std::chrono::milliseconds _requestTime;
    Clock::time_point _readDeadline = Clock::now();
    std::optional<Clock::time_point> _writeDeadline;
    char _buffer[4096];
    std::size_t _begin = 0;
    std::size_t _end = 0;
};

// Request bytes in, answer bytes out: the fuzz target's and tests' stand-in for a socket.
class MemoryStream : public httplib::Stream
{
public:
    MemoryStream(const std::string &input, std::string address)
        : _input(input)
        , _address(std::move(address))
    {}

    bool is_readable() const override { return _at < _input.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, std::size_t size) override
    {
        const std::size_t count = std::min(size, _input.size() - _at);
        std::memcpy(ptr, _input.data() + _at, count);
        _at += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char *ptr, std::size_t size) override
    {
        output.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = _address;
        port = 40000;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 80;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::string output;

private:
    const std::string &_input;
    std::string _address;
    std::size_t _at = 0;
};

} // namespace

BoundedServer::BoundedServer()
    : BoundedServer(Limits())
{}

BoundedServer::BoundedServer(Limits limits)
    : _limits(limits)
{
    // What the answers' Keep-Alive header announces.
    keep_alive_max_count_ = _limits.requestsPerConnection;
    keep_alive_timeout_sec_ = std::max<time_t>(
        1, std::chrono::duration_cast<std::chrono::seconds>(_limits.keepAlive).count());
}

BoundedServer::~BoundedServer()
{
    shutdown();
    for (std::thread &worker : _workers) {
        if (worker.joinable())
            worker.join();
    }
}

void BoundedServer::shutdown()
{
    std::lock_guard lock(_mutex);
    _stopping = true;
    _wake.notify_all();
}

bool BoundedServer::serve()
{
    const int listener = svr_sock_;
    if (listener == INVALID_SOCKET)
        return false;
    for (std::size_t i = 0; i < _limits.workers; ++i)
        _workers.emplace_back([this] { work(); });
    for (;;) {
        {
            std::lock_guard lock(_mutex);
            if (_stopping)
                break;
        }
        // A short wait, so that shutdown() is seen without closing the socket under accept.
        if (!waitFor(listener, POLLIN, Clock::now() + std::chrono::milliseconds(200)))
            continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::unique_lock lock(_mutex);
        if (_queue.size() >= _limits.queue) {
            lock.unlock();
            refuse(fd);
            continue;
        }
        _queue.push_back(fd);
        _wake.notify_one();
    }
    for (std::thread &worker : _workers)
        worker.join();
    _workers.clear();
    for (int fd : _queue)
        ::close(fd);
    _queue.clear();
    svr_sock_ = INVALID_SOCKET;
    ::close(listener);
    return true;
}

void BoundedServer::refuse(int fd)
{
    static const char reply[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n";
    // Never blocks the accepting thread: a peer that does not read loses the answer.
    (void)::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

void BoundedServer::work()
{
    for (;;) {
        int fd = -1;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_stopping)
                return;
            fd = _queue.front();
            _queue.pop_front();
        }
        serveConnection(fd);
        ::close(fd);
    }
}

bool BoundedServer::waitIdle(int fd)
{
    // In slices, so that a kept-alive connection yields to connections that wait.
    const auto deadline = Clock::now() + _limits.keepAlive;
    while (Clock::now() < deadline) {
        if (waitFor(fd, POLLIN, std::min(deadline, Clock::now() + std::chrono::milliseconds(50))))
            return true;
        std::lock_guard lock(_mutex);
        if (_stopping || !_queue.empty())
            return false;
    }
    return false;
}

void BoundedServer::serveConnection(int fd)
{
    DeadlineStream stream(fd, _limits.requestTime);
    for (std::size_t served = 0; served < _limits.requestsPerConnection; ++served) {
        if (served > 0 && !stream.hasBuffered() && !waitIdle(fd))
            return;
        stream.startRequest();
        bool closeAfter = served + 1 == _limits.requestsPerConnection;
        {
            std::lock_guard lock(_mutex);
            closeAfter = closeAfter || _stopping;
        }
        bool closed = false;
        if (!process_request(stream, closeAfter, closed, [](httplib::Request &) {}) || closed)
            return;
    }
}

std::string BoundedServer::answer(const std::string &bytes, const std::string &remoteAddress)
{
    MemoryStream stream(bytes, remoteAddress);
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request &) {});
    return stream.output;
}

} // namespace devserver
