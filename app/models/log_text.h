#pragma once

#include <QString>
#include <QStringView>

// Outside data (a pass value, a serial reader's message, card data) as it may stand inside a
// log line: every control character (C0, DEL, C1, and the Unicode line and paragraph
// separators) is written as an escape (\n, \r, \t, \xHH or \uHHHH), so that the data cannot
// start a line of its own or steer a terminal. Everything else is kept as it is.
QString logSafeText(QStringView outside);
