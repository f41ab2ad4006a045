#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A pass web API on 127.0.0.1 that answers every request with the prepared status and body and
// keeps what it was sent. One request per connection; runs on the test's event loop. A request
// may be answered late: the n-th request waits delays[n] ms (none when the list is shorter).
class StubPassApi : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray headers; // the raw header block, lower-cased
        QByteArray body;
    };

    StubPassApi()
    {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    serve(socket, *buffer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    socket->deleteLater();
                });
            }
        });
    }

    QString address() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
    }

    int status = 200;
    QByteArray answer = "[]";
    QList<Request> requests;
    QList<int> delays;

private:
    void serve(QTcpSocket *socket, const QByteArray &buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end).toLower();
        qsizetype length = 0;
        const qsizetype at = head.indexOf("content-length:");
        if (at >= 0)
            length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const qsizetype index = requests.size();
        requests.append({line.value(0), line.value(1), head, buffer.mid(end + 4, length)});
        const QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) +
                                 " X\r\nContent-Type: application/json\r\nConnection: "
                                 "close\r\nContent-Length: " +
                                 QByteArray::number(answer.size()) + "\r\n\r\n" + answer;
        QTimer::singleShot(delays.value(index, 0), socket, [socket, reply] {
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }

    QTcpServer _server;
};
