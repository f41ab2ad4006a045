#pragma once

#include "backend/backend_error.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkRequest>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace backend {

// One JSON request to a REST service. The answer's JSON on a 2xx status; otherwise throws
// BackendError with the service's status and message (Google's error body), UNAVAILABLE when the
// service gave no answer at all, INTERNAL when a 2xx answer is not JSON. The manager must outlive
// the call. Requests give up after `timeoutMs`.
class RestCall
{
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    static QCoro::Task<QJsonDocument> send(QNetworkAccessManager *manager,
                                           BackendError::Service service, QNetworkRequest request,
                                           QByteArray verb, QByteArray body,
                                           QByteArray contentType = "application/json");

    // Reads a Google error body (or anything else) into a BackendError.
    static BackendError errorFrom(BackendError::Service service, int httpStatus,
                                  const QByteArray &body);
};

} // namespace backend
