/*
 * Escapes control characters in outside text before it goes into a log line, working one UTF-16
 * unit at a time.
 */
#include "models/log_text.h"

QString logSafeText(QStringView outside)
{
    QString out;
    // The input size is only a lower bound, since each escape replaces one unit with two to six
    // characters.
    out.reserve(outside.size());
    for (const QChar c : outside) {
        const char16_t u = c.unicode();
        // \n, \r and \t are tested first so they get their short escapes instead of the \xHH form.
        // Hex digits come out in lower case, so U+009B becomes \x9b.
        if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
