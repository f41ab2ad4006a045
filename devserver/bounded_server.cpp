#include "bounded_server.h"

#include "deadline_stream.h"
#include "http_router.h"
#include "request_framing.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace devserver {

using Clock = std::chrono::steady_clock;

// One open connection between requests: owned by the gathering thread while its next request
// arrives, by one worker while it is answered.
struct BoundedServer::Connection
{
    int fd = -1;
    std::string gathered; // bytes of the next request(s), as far as they have arrived
    Clock::time_point deadline;
    bool started = false;   // a byte of the next request has arrived
    std::size_t served = 0; // requests answered on it
    // A refused request's bytes still to come, read and dropped before its answer; then
    // `closing`: answered, the rest dropped until the peer closes or the deadline ends it.
    std::size_t discard = 0;
    std::string refusal;
    bool closing = false;

    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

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

// Answers a connection at once, without a worker, and closes it. Never blocks: a peer that
// does not read loses the answer.
void refuse(int fd, const char *status)
{
    const std::string reply =
        std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

} // namespace

// The accepting thread's state: the connections whose next request is still arriving, in an
// epoll set with the listener and the wake-up eventfd. Used by serve() alone.
class BoundedServer::Gathering
{
public:
    Gathering(BoundedServer &server, int listener)
        : _server(server)
        , _listener(listener)
        , _epoll(::epoll_create1(EPOLL_CLOEXEC))
    {
        if (_epoll < 0)
            throw std::runtime_error("epoll_create1 failed");
        watch(_listener);
        watch(_server._wakeFd);
    }
    ~Gathering() { ::close(_epoll); }

    // One round: waits at most until the next deadline check for sockets to read.
    void run()
    {
        epoll_event events[64];
        const int n = ::epoll_wait(_epoll, events, 64, 100);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == _listener)
                acceptAll();
            else if (fd == _server._wakeFd)
                takeReturned();
            else if (auto it = _open.find(fd); it != _open.end())
                readFrom(it);
        }
        const auto now = Clock::now();
        if (now >= _nextSweep) {
            closeExpired(now);
            _nextSweep = now + std::chrono::milliseconds(100);
        }
    }

private:
    using Open = std::unordered_map<int, std::unique_ptr<Connection>>;

    void watch(int fd)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event);
    }

    void acceptAll()
    {
        for (;;) {
            const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::size_t busy;
            {
                std::lock_guard lock(_server._mutex);
                busy = _server._busy + _server._ready.size() + _server._returned.size();
            }
            if (_open.size() + busy >= _server._limits.connections) {
                refuse(fd, "503 Service Unavailable");
                continue;
            }
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            connection->deadline = Clock::now() + _server._limits.requestTime;
            watch(fd);
            _open.emplace(fd, std::move(connection));
        }
    }

    void takeReturned()
    {
        std::uint64_t count;
        (void)!::read(_server._wakeFd, &count, sizeof count);
        std::deque<std::unique_ptr<Connection>> returned;
        {
            std::lock_guard lock(_server._mutex);
            returned.swap(_server._returned);
        }
        for (std::unique_ptr<Connection> &connection : returned) {
            const int fd = connection->fd;
            connection->started = !connection->gathered.empty();
            connection->deadline = Clock::now() + (connection->started ? _server._limits.requestTime
                                                                       : _server._limits.keepAlive);
            auto it = _open.emplace(fd, std::move(connection)).first;
            watch(fd);
            if (it->second->started)
                consider(it);
        }
    }

    void readFrom(Open::iterator it)
    {
        Connection &connection = *it->second;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                drop(it);
                return;
            }
            if (connection.closing || connection.discard > 0) {
                connection.discard -= std::min(connection.discard, static_cast<std::size_t>(n));
                if (connection.discard == 0 && !connection.closing)
                    answerRefused(connection);
                continue;
            }
            if (!connection.started) {
                connection.started = true;
                connection.deadline = Clock::now() + _server._limits.requestTime;
            }
            connection.gathered.append(buffer, static_cast<std::size_t>(n));
            _gatheredBytes += static_cast<std::size_t>(n);
            if (_gatheredBytes > _server._limits.gatheredBytes) {
                dispatch(it); // the worker reads the rest within the deadline
                return;
            }
            if (static_cast<std::size_t>(n) < sizeof buffer)
                break;
        }
        if (!connection.closing && connection.discard == 0)
            consider(it);
    }

    // Gives the connection to a worker once its request has arrived, or answers it here when
    // its request cannot be taken.
    void consider(Open::iterator it)
    {
        using State = RequestFraming::State;
        const RequestFraming::Result framing = RequestFraming::measure(
            it->second->gathered, _server._limits.headBytes, HttpRouter::kMaxBodyBytes);
        switch (framing.state) {
        case State::Incomplete:
            return;
        case State::Complete:
        case State::Malformed:
            dispatch(it);
            return;
        case State::HeadTooLarge:
            refuseRequest(it, bareAnswer("431 Request Header Fields Too Large"), 0);
            return;
        case State::BodyTooLarge: {
            // The library's own answer from the head alone, with the body its protocol gives.
            const std::string &gathered = it->second->gathered;
            const std::string head = gathered.substr(0, gathered.find("\r\n\r\n") + 4);
            std::string answer = _server.answer(head, peerAddress(it->second->fd));
            if (answer.empty())
                answer = bareAnswer("413 Payload Too Large");
            refuseRequest(it, std::move(answer), framing.size);
            return;
        }
        }
    }

    static std::string bareAnswer(const char *status)
    {
        return std::string("HTTP/1.1 ") + status +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }

    static std::string peerAddress(int fd)
    {
        DeadlineStream stream(fd, std::chrono::milliseconds(0));
        std::string ip;
        int port = 0;
        stream.get_remote_ip_and_port(ip, port);
        return ip;
    }

    // Answers a request that cannot be taken once its declared bytes (`size`, 0 when unknown)
    // have arrived and been dropped, so that the peer, still sending, reads the answer rather
    // than a reset connection.
    void refuseRequest(Open::iterator it, std::string answer, std::size_t size)
    {
        Connection &connection = *it->second;
        const std::size_t have = connection.gathered.size();
        _gatheredBytes -= std::min(_gatheredBytes, have);
        connection.gathered.clear();
        connection.gathered.shrink_to_fit();
        connection.refusal = std::move(answer);
        connection.discard = size > have ? size - have : 0;
        if (connection.discard == 0)
            answerRefused(connection);
    }

    static void answerRefused(Connection &connection)
    {
        const std::string &reply = connection.refusal;
        (void)::send(connection.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(connection.fd, SHUT_WR);
        connection.closing = true;
    }

    void dispatch(Open::iterator it)
    {
        std::unique_ptr<Connection> connection = release(it);
        std::lock_guard lock(_server._mutex);
        if (_server._ready.size() >= _server._limits.queue) {
            refuse(std::exchange(connection->fd, -1), "503 Service Unavailable");
            return;
        }
        _server._ready.push_back(std::move(connection));
        _server._wake.notify_one();
    }

    std::unique_ptr<Connection> release(Open::iterator it)
    {
        std::unique_ptr<Connection> connection = std::move(it->second);
        _open.erase(it);
        ::epoll_ctl(_epoll, EPOLL_CTL_DEL, connection->fd, nullptr);
        _gatheredBytes -= std::min(_gatheredBytes, connection->gathered.size());
        return connection;
    }

    void drop(Open::iterator it) { release(it); }

    // A request still arriving at its deadline ends with its connection, as does an idle one
    // at the end of its keep-alive time.
    void closeExpired(Clock::time_point now)
    {
        for (auto it = _open.begin(); it != _open.end();) {
            auto next = std::next(it);
            if (it->second->deadline <= now)
                drop(it);
            it = next;
        }
    }

    BoundedServer &_server;
    int _listener;
    int _epoll;
    Open _open;
    std::size_t _gatheredBytes = 0;
    Clock::time_point _nextSweep = Clock::now();
};

BoundedServer::BoundedServer()
    : BoundedServer(Limits())
{}

BoundedServer::BoundedServer(Limits limits)
    : _limits(limits)
    , _wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (_wakeFd < 0)
        throw std::runtime_error("eventfd failed");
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
    ::close(_wakeFd);
}

void BoundedServer::shutdown()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _wake.notify_all();
    }
    const std::uint64_t one = 1;
    (void)!::write(_wakeFd, &one, sizeof one);
}

bool BoundedServer::stopping()
{
    std::lock_guard lock(_mutex);
    return _stopping;
}

bool BoundedServer::serve()
{
    const int listener = svr_sock_;
    if (listener == INVALID_SOCKET)
        return false;
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
    for (std::size_t i = 0; i < _limits.workers; ++i)
        _workers.emplace_back([this] { work(); });
    {
        Gathering gathering(*this, listener);
        while (!stopping())
            gathering.run();
    } // closes the connections whose requests were still arriving
    for (std::thread &worker : _workers)
        worker.join();
    _workers.clear();
    _ready.clear();
    _returned.clear();
    svr_sock_ = INVALID_SOCKET;
    ::close(listener);
    return true;
}

void BoundedServer::work()
{
    for (;;) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_ready.empty(); });
            if (_stopping)
                return;
            connection = std::move(_ready.front());
            _ready.pop_front();
            ++_busy;
        }
        const bool keep = serveRequests(*connection);
        std::lock_guard lock(_mutex);
        --_busy;
        if (keep && !_stopping) {
            _returned.push_back(std::move(connection));
            const std::uint64_t one = 1;
            (void)!::write(_wakeFd, &one, sizeof one);
        }
    }
}

bool BoundedServer::serveRequests(Connection &connection)
{
    // Requests that arrived in full behind the first are answered in turn, as is one that
    // arrives in full at once while no other connection waits for a worker (a client's next
    // request, without two hand-overs between threads); one still arriving goes back to the
    // gathering thread.
    for (;;) {
        DeadlineStream stream(connection.fd, _limits.requestTime, std::move(connection.gathered));
        stream.startRequest();
        const bool closeAfter =
            connection.served + 1 >= _limits.requestsPerConnection || stopping();
        bool closed = false;
        const bool ok = process_request(stream, closeAfter, closed, [](httplib::Request &) {});
        ++connection.served;
        if (!ok || closed || closeAfter)
            return false;
        connection.gathered = stream.takeBuffered();
        if (connection.gathered.empty() && !othersWait() &&
            DeadlineStream::waitFor(connection.fd, POLLIN,
                                    Clock::now() + std::chrono::milliseconds(2))) {
            char buffer[16384];
            const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (n == 0)
                return false;
            if (n > 0)
                connection.gathered.assign(buffer, static_cast<std::size_t>(n));
        }
        if (RequestFraming::measure(connection.gathered, _limits.headBytes,
                                    HttpRouter::kMaxBodyBytes)
                .state != RequestFraming::State::Complete)
            return true;
    }
}

bool BoundedServer::othersWait()
{
    std::lock_guard lock(_mutex);
    return !_ready.empty();
}

std::string BoundedServer::answer(const std::string &bytes, const std::string &remoteAddress)
{
    MemoryStream stream(bytes, remoteAddress);
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request &) {});
    return stream.output;
}

} // namespace devserver
