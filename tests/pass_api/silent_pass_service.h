#pragma once

#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

// A pass service that takes every connection on loopback, reads what it is sent and never
// answers: the fault of a service that hangs. Closing it (or destroying it) drops the
// connections it holds.
class SilentPassService : public QTcpServer
{
public:
    SilentPassService()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                ++accepted;
            }
        });
        listen(QHostAddress::LocalHost);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    int accepted = 0;
};
