#pragma once

#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"

#include <QString>

#include <chrono>

class QWidget;

// Transient messages that only appear while the screen that asked for them is still shown.
class SafeUIHelpers
{
public:
    // Returns at once. When context is shown, a later turn of the event loop shows a closable
    // info bar over its window for duration; when context was closed or destroyed by then,
    // nothing is shown. May be called from within a build or a state change. When the bar cannot
    // be shown, a dismissible dialog with the severity's icon and colour and an "OK" button
    // takes its place (again only while context is shown).
    static void
    safeDisplayInfoBar(QWidget *context, const QString &message, toolkit::InfoSeverity severity,
                       const QString &title,
                       std::chrono::milliseconds duration = toolkit::InfoBarHost::defaultDuration);

private:
    static void showFallbackDialog(QWidget *context, const QString &message,
                                   toolkit::InfoSeverity severity, const QString &title);
};
