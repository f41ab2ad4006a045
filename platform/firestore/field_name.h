#pragma once

#include <QString>

namespace platform {

// A top-level field name as one key of DocumentReference::update(), which reads its keys as
// dotted paths: a name holding ".", "`" or "\" is backquoted (with "\" before "`" and "\"), so
// that "room.no" stays one field instead of "no" inside a map "room".
inline QString quotedFieldName(const QString &name)
{
    if (!name.contains(QLatin1Char('.')) && !name.contains(QLatin1Char('`')) &&
        !name.contains(QLatin1Char('\\')))
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

} // namespace platform
