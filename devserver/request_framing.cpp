/*
 * Finds where the first HTTP/1.1 request in a buffer ends using only its head, so that its bytes
 * can be gathered before the request is handed on. measure locates the blank line ending the head
 * within maxHead bytes and scans the header lines for Content-Length and Transfer-Encoding. It
 * then either measures a chunked body with chunkedEnd or adds the declared length. Until enough
 * bytes exist the result is Incomplete; limits and unreadable framing come back as their own
 * states.
 */
#include "request_framing.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace devserver {

namespace {

using State = RequestFraming::State;

// Header names and the chunked token are matched without regard to ASCII case.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Strips spaces and tabs, the only whitespace removed around header values and chunk sizes here.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A whole number of at most 18 digits in `base` (10 or 16), or none.
std::optional<std::size_t> number(std::string_view text, int base)
{
    // An empty text or one over 18 digits is refused before any arithmetic; a sign, space or any
    // other non-digit also gives none.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * static_cast<std::size_t>(base) + static_cast<std::size_t>(digit);
    }
    return value;
}

// The end of a chunked body that starts at `at`: its chunks, the last (empty) one and the
// trailer lines up to the blank line.
RequestFraming::Result chunkedEnd(std::string_view bytes, std::size_t at, std::size_t maxBody)
{
    // A size or trailer line with no CRLF yet is Incomplete while the unread rest stays within
    // 4096 bytes, and Malformed beyond that.
    constexpr std::size_t kMaxLine = 4096;
    std::size_t data = 0;
    for (;;) {
        const std::size_t lineEnd = bytes.find("\r\n", at);
        if (lineEnd == std::string_view::npos)
            return {bytes.size() - at > kMaxLine ? State::Malformed : State::Incomplete, 0};
        std::string_view line = bytes.substr(at, lineEnd - at);
        // Chunk extensions after ';' are dropped before the hex size is read, e.g. "1a;name=x"
        // gives 26.
        line = trimmed(line.substr(0, line.find(';')));
        const std::optional<std::size_t> size = number(line, 16);
        if (!size)
            return {State::Malformed, 0};
        at = lineEnd + 2;
        if (*size == 0)
            break;
        data += *size;
        // The running data total is checked before waiting for the chunk's bytes, so an oversize
        // body is refused as soon as its size line arrives.
        if (data > maxBody)
            return {State::BodyTooLarge, 0};
        if (bytes.size() < at + *size + 2)
            return {State::Incomplete, 0};
        // Each chunk's data must be followed directly by CRLF.
        if (bytes.substr(at + *size, 2) != "\r\n")
            return {State::Malformed, 0};
        at += *size + 2;
    }
    // After the zero-size chunk, trailer lines are skipped until an empty line, whose end is the
    // end of the request.
    for (;;) {
        const std::size_t lineEnd = bytes.find("\r\n", at);
        if (lineEnd == std::string_view::npos)
            return {bytes.size() - at > kMaxLine ? State::Malformed : State::Incomplete, 0};
        const bool blank = lineEnd == at;
        at = lineEnd + 2;
        if (blank)
            return {State::Complete, at};
    }
}

} // namespace

RequestFraming::Result RequestFraming::measure(std::string_view bytes, std::size_t maxHead,
                                               std::size_t maxBody)
{
    // Only the first maxHead bytes are searched, so a head without its blank line there is
    // HeadTooLarge once that many bytes exist, and Incomplete before.
    const std::size_t blank = bytes.substr(0, maxHead).find("\r\n\r\n");
    if (blank == std::string_view::npos || blank + 4 > maxHead)
        return {bytes.size() >= maxHead ? State::HeadTooLarge : State::Incomplete, 0};
    const std::size_t headEnd = blank + 4;
    std::optional<std::size_t> length;
    bool chunked = false;
    // A CRLF surely exists here, since the blank line was found; the loop walks the header lines
    // up to the CRLF that begins the blank line.
    std::size_t at = bytes.find("\r\n") + 2; // past the request line
    while (at < blank + 2) {
        const std::size_t lineEnd = bytes.find("\r\n", at);
        const std::string_view line = bytes.substr(at, lineEnd - at);
        at = lineEnd + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue; // the library refuses the head
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Content-Length")) {
            const std::optional<std::size_t> n = number(value, 10);
            // Repeated Content-Length headers are accepted only when they agree.
            if (!n || (length && *length != *n))
                return {State::Malformed, 0};
            length = n;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            // The library reads only chunked bodies; anything else it refuses.
            if (value.size() < 7 || !equalsIgnoringCase(value.substr(value.size() - 7), "chunked"))
                return {State::Malformed, 0};
            chunked = true;
        }
    }
    // A chunked body is measured by its chunks even when a Content-Length is also given.
    if (chunked)
        return chunkedEnd(bytes, headEnd, maxBody);
    // Without either header the request has no body and ends with its head.
    if (!length)
        return {State::Complete, headEnd};
    if (*length > maxBody)
        return {State::BodyTooLarge, headEnd + *length};
    if (bytes.size() - headEnd < *length)
        return {State::Incomplete, 0};
    return {State::Complete, headEnd + *length};
}

} // namespace devserver
