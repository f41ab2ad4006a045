#pragma once

#include <QDebug>
#include <QLatin1String>
#include <QString>

// One log line of a document-store service, "<service>: <line>", written as one text so that
// nothing is inserted between the parts.
inline void serviceLog(const char *service, const QString &line)
{
    qInfo().noquote() << QLatin1String(service) + QStringLiteral(": ") + line;
}
