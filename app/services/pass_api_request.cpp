/*
 * Sends one JSON request per call through a network access manager kept per thread. A single-shot
 * timer bounds the whole exchange and aborts the reply when it fires. The answer goes back as
 * status and body text; only a missing HTTP status or the time limit becomes an exception. The
 * remaining statics read the limit from the environment, read the base addresses from the build
 * configuration, and turn an exception into text.
 */
#include "services/pass_api_request.h"

#include "kivora_build_config.h"
#include "models/app_exception.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <stdexcept>

namespace {

// One manager per thread. On the application's thread the application owns it; on any other
// thread it is deleted when that thread finishes.
QNetworkAccessManager *threadManager()
{
    // thread_local gives each thread its own manager. QPointer turns null when the manager is
    // deleted, so the next call creates a new one.
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread()) {
            manager = new QNetworkAccessManager(app);
        } else {
            manager = new QNetworkAccessManager();
            QNetworkAccessManager *owned = manager;
            // A direct connection runs the delete in the finishing thread itself, which is where
            // this manager lives.
            QObject::connect(
                QThread::currentThread(), &QThread::finished, owned, [owned] { delete owned; },
                Qt::DirectConnection);
        }
    }
    return manager;
}

} // namespace

QString PassApiRequest::jsonText(const QJsonObject &body)
{
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QCoro::Task<PassApiRequest::Reply> PassApiRequest::send(QByteArray method, QString base,
                                                        QString path, QJsonObject body,
                                                        QString apiKey)
{
    QNetworkRequest request(QUrl(base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The test is isNull, not isEmpty, so an empty key still sends the header.
    if (!apiKey.isNull())
        request.setRawHeader(QByteArrayLiteral("X-API-Key"), apiKey.toUtf8());
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);

    // The deleter calls deleteLater, so the reply is released on every way out of this coroutine,
    // throws included.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        threadManager()->sendCustomRequest(request, method, payload),
        [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *pending = reply.get();
    // The whole exchange is bounded, not only the silence between bytes: a service that
    // trickles its answer ends at the same limit.
    const int limitMs = timeLimitMs();
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    // The reply is the connection's context, so the timeout slot goes away with it. abort()
    // finishes the reply, which resumes the co_await below.
    QObject::connect(&limit, &QTimer::timeout, pending, [pending, &timedOut] {
        timedOut = true;
        pending->abort();
    });
    limit.start(limitMs);
    co_await pending;
    limit.stop();
    if (timedOut) {
        throw AppException(
            QStringLiteral("The pass service gave no answer within %1 ms").arg(limitMs));
    }

    // A missing status means no HTTP answer arrived. Any status, 4xx and 5xx included, goes back
    // for the caller to judge.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw std::runtime_error(reply->errorString().toStdString());
    co_return Reply{status.toInt(), QString::fromUtf8(reply->readAll())};
}

int PassApiRequest::timeLimitMs()
{
    bool ok = false;
    const int overridden = qEnvironmentVariableIntValue("KIVORA_PASS_API_TIME_LIMIT_MS", &ok);
    // Example: "5000" gives 5000; unset, "0", "-3" or "abc" gives 20000.
    return ok && overridden > 0 ? overridden : kDefaultTimeLimitMs;
}

QString PassApiRequest::passApiBaseAddress()
{
    return QString::fromStdString(kivora::config::pass_api_base_address.value());
}

QString PassApiRequest::passSiteBaseAddress()
{
    return QString::fromStdString(kivora::config::pass_site_base_address.value());
}

QString PassApiRequest::failureText(const std::exception &failure)
{
    if (const auto *own = dynamic_cast<const AppException *>(&failure))
        return own->toString();
    return QString::fromUtf8(failure.what());
}
