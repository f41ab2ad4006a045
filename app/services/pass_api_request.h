#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

// One request to the pass service's web API: a JSON body with "Content-Type: application/json"
// and, when an API key is given, "X-API-Key". No retries. Every request ends within the time
// limit (timeLimitMs()): a service that takes the connection and never answers must not hold a
// count, a dialog's spinner or a later count of the same pass for ever. The answer is judged by
// the caller from its HTTP status; the body is kept as text for messages and logs.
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
    // network layer's text; one without a whole answer within the time limit throws
    // AppException "The pass service gave no answer within <limit> ms".
    static QCoro::Task<Reply> send(QByteArray method, QString base, QString path, QJsonObject body,
                                   QString apiKey);

    // The time limit of one request in milliseconds: kDefaultTimeLimitMs, or
    // KIVORA_PASS_API_TIME_LIMIT_MS when that is set to a positive number.
    static constexpr int kDefaultTimeLimitMs = 20000;
    static int timeLimitMs();

    // The configured base addresses (build-time defaults, run-time environment overrides).
    static QString passApiBaseAddress();
    static QString passSiteBaseAddress();

    // A request body as the compact JSON text that send() puts on the wire (and the log shows).
    static QString jsonText(const QJsonObject &body);

    // The text form of a failure: "Exception: " + message for our own, the platform's own text
    // otherwise.
    static QString failureText(const std::exception &failure);
};
