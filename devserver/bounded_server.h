#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devserver {

// The HTTP server with bounds that the library's own loop lacks: a fixed set of workers, a
// bounded queue of accepted connections (beyond it a connection is answered 503 at once and
// closed), and a deadline per request: its line, headers and body must arrive within
// `requestTime` of a worker starting to read it, and its answer must leave within it, however
// slowly the peer trickles bytes. An idle kept-alive connection gives its worker up when other
// connections wait. Request parsing and answering stay the library's (process_request).
class BoundedServer : public httplib::Server
{
public:
    struct Limits
    {
        std::size_t workers = 16;
        std::size_t queue = 256;
        std::chrono::milliseconds requestTime{10000};
        std::chrono::milliseconds keepAlive{5000};
        std::size_t requestsPerConnection = 100;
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
    void work();
    void serveConnection(int fd);
    bool waitIdle(int fd);
    static void refuse(int fd);

    Limits _limits;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<int> _queue;
    bool _stopping = false;
    std::vector<std::thread> _workers;
};

} // namespace devserver
