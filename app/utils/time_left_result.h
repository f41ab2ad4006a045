#pragma once

#include <QColor>
#include <QString>

// How long a pass is still valid, as the scan result dialog shows it.
struct TimeLeftResult
{
    QString text;
    QColor color;
};
