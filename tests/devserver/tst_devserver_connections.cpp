// How the local backend takes requests off the wire before a worker answers them: requests
// sent in pieces, several in one send, chunked bodies and heads too large to take, each over
// one raw loopback connection to the real server.
#include "devserver_harness.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// One request's bytes sent in the pieces given; everything read back until the server closes
// the connection (the last request asks it to), or 20 s pass.
std::string exchange(int port, const std::vector<std::string> &pieces)
{
    // A raw socket is used so that the bytes go out exactly as given, with no framing added by a
    // client library; a failed connect returns an empty string, which yields an empty status list
    // and fails the comparison.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    for (const std::string &piece : pieces) {
        (void)::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // A poll that times out just loops back to the deadline check; recv returning 0 (the
        // server closed) or an error ends the reading.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

// The status codes of the answers in `bytes`, in order.
std::vector<int> statuses(const std::string &bytes)
{
    std::vector<int> out;
    // Each "HTTP/1.1 " found is followed by its status, which atoi reads after the 9-character
    // prefix: "HTTP/1.1 400 Bad Request" gives 400. The same text inside a body would be counted
    // too.
    for (std::size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos;
         at = bytes.find("HTTP/1.1 ", at + 1))
        out.push_back(std::atoi(bytes.c_str() + at + 9));
    return out;
}

// A sign-up: answered without a login; 400 for a malformed address, else 200.
std::string signUpRequest(bool close, const std::string &body)
{
    // The key matches the server's --web-api-key. Only the request built with close set asks the
    // server to close, so the requests before it share one connection, and the read in exchange
    // ends after the last one.
    return "POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=test-key HTTP/1.1\r\n"
           "Host: x\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n" +
           body;
}

std::string hex(std::size_t n)
{
    char text[32];
    // Chunk sizes are written in lower-case hex without a prefix: 33 gives "21".
    std::snprintf(text, sizeof text, "%zx", n);
    return text;
}

// One piece per byte, so exchange sends the whole request one byte at a time with a pause after
// each.
std::vector<std::string> bytewise(const std::string &text)
{
    std::vector<std::string> out;
    for (char c : text)
        out.emplace_back(1, c);
    return out;
}

} // namespace

class TestDevserverConnections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void requestsOffTheWire_data();
    void requestsOffTheWire();

private:
    // Only the key is set; a sign-up needs no login.
    DevServerProcess _server{{"--web-api-key", "test-key"}};
};

void TestDevserverConnections::initTestCase()
{
    QVERIFY(_server.start());
}

void TestDevserverConnections::requestsOffTheWire_data()
{
    QTest::addColumn<std::vector<std::string>>("pieces");
    QTest::addColumn<std::vector<int>>("expected");
    const std::string bad = R"({"email":"not an address","password":"secret-1"})";
    const std::string good = R"({"email":"wire@example.com","password":"secret-12"})";
    QTest::newRow("one request in pieces")
        << bytewise(signUpRequest(true, bad)) << std::vector<int>{400};
    QTest::newRow("three requests in one send")
        << std::vector<std::string>{signUpRequest(false, bad) + signUpRequest(false, bad) +
                                    signUpRequest(true, good)}
        << std::vector<int>{400, 400, 200};
    // The first 30 bytes of the second request travel in the same send as the whole first request,
    // and the rest follows in a second send.
    QTest::newRow("the second request split from the first's end")
        << std::vector<std::string>{signUpRequest(false, bad) +
                                        signUpRequest(true, bad).substr(0, 30),
                                    signUpRequest(true, bad).substr(30)}
        << std::vector<int>{400, 400};
    const std::string chunkedHead =
        "POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=test-key HTTP/1.1\r\n"
        "Host: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n";
    // The body arrives as a 0x10 = 16-byte chunk, then a 1-byte chunk whose size line carries the
    // extension ";x=y", then the remaining bad.size() - 17 bytes with their size in hex, then the
    // zero-size chunk that ends the body.
    QTest::newRow("chunked body") << std::vector<std::string>{chunkedHead + "10\r\n" +
                                                                  bad.substr(0, 16) + "\r\n",
                                                              "1;x=y\r\n" + bad.substr(16, 1) +
                                                                  "\r\n",
                                                              hex(bad.size() - 17) + "\r\n" +
                                                                  bad.substr(17) + "\r\n0\r\n\r\n"}
                                  << std::vector<int>{400};
    // The head never reaches its blank line, and the 70000 bytes sent after the first two lines
    // must be answered with 431.
    QTest::newRow("head too large")
        << std::vector<std::string>{"GET / HTTP/1.1\r\nHost: x\r\n", std::string(70000, 'a')}
        << std::vector<int>{431};
}

void TestDevserverConnections::requestsOffTheWire()
{
    QFETCH(std::vector<std::string>, pieces);
    QFETCH(std::vector<int>, expected);
    const std::string answer = exchange(_server.port(), pieces);
    QCOMPARE(statuses(answer), expected);
}

QTEST_GUILESS_MAIN(TestDevserverConnections)
#include "tst_devserver_connections.moc"
