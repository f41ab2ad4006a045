#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

// One request to the pass service's web API: a JSON body with "Content-Type: application/json"
// and, when an API key is given, "X-API-Key". No retries and no time-out of our own. The answer
// is judged by the caller from its HTTP status; the body is kept as text for messages and logs.
// Event-loop thread only; the thread's network access manager is created on first use.
class PassApiRequest
{
public:
    struct Reply
    {
        int status = 0;
        QString body;
    };

    // base is passApiBaseAddress or passSiteBaseAddress; path is appended unchanged. A null
    // apiKey sends no key header; an empty one sends an empty header. A request that got no HTTP
    // answer at all (refused, unreachable, TLS failure) throws std::runtime_error with the
    // network layer's text.
    static QCoro::Task<Reply> send(QByteArray method, QString base, QString path, QJsonObject body,
                                   QString apiKey);

    // The configured base addresses (build-time defaults, run-time environment overrides).
    static QString passApiBaseAddress();
    static QString passSiteBaseAddress();

    // A request body as the compact JSON text that send() puts on the wire (and the log shows).
    static QString jsonText(const QJsonObject &body);

    // The text form of a failure: "Exception: " + message for our own, the platform's own text
    // otherwise.
    static QString failureText(const std::exception &failure);
};
