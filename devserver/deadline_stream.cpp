/*
 * Serves a request through the library's stream interface: reads drain the gathered bytes first,
 * then refill a 4096-byte buffer with recv after poll waits up to the read deadline, and writes
 * poll up to a deadline fixed at the answer's first write. startRequest renews the read deadline
 * and clears the write deadline, so it runs before each request; takeBuffered hands back bytes a
 * request left unread.
 */
#include "deadline_stream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace devserver {

namespace {

int millisUntil(DeadlineStream::Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - DeadlineStream::Clock::now())
                          .count();
    // A passed deadline becomes 0, so poll checks once without waiting.
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

void addressOf(int fd, bool peer, std::string &ip, int &port)
{
    // On failure, or a family other than IPv4 and IPv6, the caller gets an empty ip and port -1.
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

constexpr std::size_t kReadSize = 4096;

} // namespace

DeadlineStream::DeadlineStream(int fd, std::chrono::milliseconds requestTime, std::string gathered)
    : _fd(fd)
    , _requestTime(requestTime)
    , _buffer(std::move(gathered))
{}

void DeadlineStream::startRequest()
{
    _readDeadline = Clock::now() + _requestTime;
    _writeDeadline.reset();
}

std::string DeadlineStream::takeBuffered()
{
    std::string rest = _buffer.substr(_begin);
    _buffer.clear();
    _begin = 0;
    return rest;
}

bool DeadlineStream::waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millisUntil(deadline));
        // Hang-up and error also count as ready, so the next recv or send reports the failure at
        // once instead of waiting out the deadline; EINTR restarts poll with the time left.
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

bool DeadlineStream::is_readable() const
{
    return hasBuffered() || waitFor(_fd, POLLIN, _readDeadline);
}

bool DeadlineStream::is_writable() const
{
    return waitFor(_fd, POLLOUT, writeDeadline());
}

ssize_t DeadlineStream::read(char *ptr, std::size_t size)
{
    if (!hasBuffered()) {
        // Reached only once every buffered byte is consumed; a read past the deadline drops the
        // buffer and returns -1, and a closed peer gives 0.
        _buffer.resize(kReadSize);
        _begin = 0;
        ssize_t n;
        // EAGAIN is retried too, since a non-blocking socket can be reported ready and still have
        // nothing for recv.
        do {
            if (!waitFor(_fd, POLLIN, _readDeadline)) {
                _buffer.clear();
                return -1;
            }
            n = ::recv(_fd, _buffer.data(), _buffer.size(), 0);
        } while (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
        _buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n <= 0)
            return n;
    }
    // With 150 bytes buffered and 100 asked for, this returns 100 and the next read returns the
    // other 50 without touching the socket.
    const std::size_t count = std::min(size, _buffer.size() - _begin);
    std::memcpy(ptr, _buffer.data() + _begin, count);
    _begin += count;
    return static_cast<ssize_t>(count);
}

ssize_t DeadlineStream::write(const char *ptr, std::size_t size)
{
    if (!_writeDeadline)
        _writeDeadline = Clock::now() + _requestTime;
    ssize_t n;
    do {
        if (!waitFor(_fd, POLLOUT, *_writeDeadline))
            return -1;
        // MSG_NOSIGNAL makes a send to a closed peer an error return instead of SIGPIPE; a partial
        // send returns its count for the library to continue.
        n = ::send(_fd, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
    return n;
}

void DeadlineStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    addressOf(_fd, true, ip, port);
}

void DeadlineStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    addressOf(_fd, false, ip, port);
}

DeadlineStream::Clock::time_point DeadlineStream::writeDeadline() const
{
    // Before the answer's first write, is_writable measures from now without fixing the deadline.
    return _writeDeadline.value_or(Clock::now() + _requestTime);
}

} // namespace devserver
