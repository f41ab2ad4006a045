#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

namespace toolkit {

// What a route's builder and the redirect see of one navigation.
struct RouteState {
    // The location as navigated to, query included (compared as a full text).
    QString location;
    // The part of the location this route matched, parameters filled in ("/members/42").
    QString matchedLocation;
    // The matched route's full pattern ("/members/:memberId"); empty when nothing matched.
    QString fullPath;
    // Percent-decoded path and query parameters.
    QHash<QString, QString> pathParameters;
    QHash<QString, QString> queryParameters;
    // The value carried with the navigation (go or push); invalid when none.
    QVariant extra;
    // Set on the error page: why the navigation failed.
    QString error;

    QString pathParameter(const QString &name) const { return pathParameters.value(name); }
};

} // namespace toolkit
