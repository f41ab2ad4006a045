#pragma once

#include <cstddef>
#include <string_view>

namespace devserver {

// Where the first HTTP/1.1 request of a connection's bytes ends, read from its head alone
// (Content-Length, or the chunk sizes of a chunked body), so that a request can be gathered
// before a worker is given to it. Pure; any thread.
class RequestFraming
{
public:
    enum class State {
        Incomplete, // more bytes are needed
        Complete,   // `size` bytes hold the whole request
        HeadTooLarge,
        BodyTooLarge, // `size`: the whole request's bytes where the head gives them, else 0
        Malformed,    // a head or chunk the parser cannot follow; the library answers it
    };
    struct Result
    {
        State state = State::Incomplete;
        std::size_t size = 0;
    };

    // `maxHead`: bytes of the request line and headers with their blank line; `maxBody`: bytes
    // of the body (for a chunked body, of its chunks' data).
    static Result measure(std::string_view bytes, std::size_t maxHead, std::size_t maxBody);
};

} // namespace devserver
