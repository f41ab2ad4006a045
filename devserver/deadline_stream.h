#pragma once

#include <httplib.h>

#include <chrono>
#include <optional>
#include <string>

namespace devserver {

// A connection's socket (blocking or not) as the library's stream, first through the bytes
// already gathered for it, then through a small buffer. Reads wait at most until the request's
// deadline, writes until the answer's; after either has passed, the stream reports failure and
// the library ends the request. One worker thread at a time; it does not own the socket.
class DeadlineStream : public httplib::Stream
{
public:
    using Clock = std::chrono::steady_clock;

    DeadlineStream(int fd, std::chrono::milliseconds requestTime, std::string gathered = {});

    // A new request: its bytes must arrive within the request time from now.
    void startRequest();
    bool hasBuffered() const { return _begin < _buffer.size(); }
    // The bytes read from the socket but not yet by the library (a pipelined request's start).
    std::string takeBuffered();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, std::size_t size) override;
    ssize_t write(const char *ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return _fd; }

    // Waits until `fd` has one of `events` (or hung up), false at `deadline`.
    static bool waitFor(int fd, short events, Clock::time_point deadline);

private:
    Clock::time_point writeDeadline() const;

    int _fd;
    std::chrono::milliseconds _requestTime;
    Clock::time_point _readDeadline = Clock::now();
    std::optional<Clock::time_point> _writeDeadline;
    std::string _buffer;
    std::size_t _begin = 0;
};

} // namespace devserver
