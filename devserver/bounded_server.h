#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devserver {

// The HTTP server with bounds that the library's own loop lacks. One thread (the caller of
// serve()) accepts connections and gathers each request's bytes without blocking; only a
// request that has fully arrived goes to one of a fixed set of workers, so peers that trickle
// bytes, or keep idle connections open, hold no worker and delay no one. A request's line,
// headers and body must arrive within `requestTime` of its first byte (of the connection's
// opening, for its first request), and its answer must leave within it; a kept-alive connection
// may idle `keepAlive` between requests. Beyond `connections` open connections, or `queue`
// gathered requests waiting for a worker, a connection is answered 503 at once and closed.
// Request parsing and answering stay the library's (process_request).
class BoundedServer : public httplib::Server
{
public:
    struct Limits
    {
        std::size_t workers = 16;
        std::size_t queue = 256;
        std::size_t connections = 512;
        std::chrono::milliseconds requestTime{10000};
        std::chrono::milliseconds keepAlive{5000};
        std::size_t requestsPerConnection = 100;
        // Of the request line and headers; a longer head is answered 431.
        std::size_t headBytes = 65536;
        // Bytes gathered for all connections together; a request that would pass it is given
        // to a worker as far as it has arrived, and the worker reads the rest itself.
        std::size_t gatheredBytes = 256u << 20;
    };

    BoundedServer();
    explicit BoundedServer(Limits limits);
    ~BoundedServer() override;

    // Serves on the socket bound by bind_to_port / bind_to_any_port until shutdown(). Returns
    // false when nothing is bound.
    bool serve();
    // Stops accepting and ends serve() once the workers have finished their requests. Any
    // thread, also before serve().
    void shutdown();

    // One request read from `bytes` and its answer as it would go on the wire; for the fuzz
    // target and tests, without a socket. `remoteAddress` is what the handlers see.
    std::string answer(const std::string &bytes, const std::string &remoteAddress = "127.0.0.1");

private:
    struct Connection;
    class Gathering;

    void work();
    // Answers the gathered request (and any that follow it in full); false once the connection
    // is to close.
    bool serveRequests(Connection &connection);
    bool stopping();
    bool othersWait();

    Limits _limits;
    int _wakeFd = -1; // eventfd: the gathering thread's wake-up on shutdown and hand-backs
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::unique_ptr<Connection>> _ready;    // gathered, waiting for a worker
    std::deque<std::unique_ptr<Connection>> _returned; // answered, kept alive
    std::size_t _busy = 0;                             // connections with a worker
    bool _stopping = false;
    std::vector<std::thread> _workers;
};

} // namespace devserver
