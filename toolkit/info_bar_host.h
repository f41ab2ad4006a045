#pragma once

#include "toolkit/info_bar.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class QVBoxLayout;

namespace toolkit {

// The layer that shows transient info bars over a whole top-level window, stacked at the bottom
// centre above every page and dialog. One host per window, created on first use as a child of
// the window (so a bar outlives the screen or dialog that asked for it). UI thread only.
class InfoBarHost : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    // Shows a bar over context's window for duration (a non-positive duration keeps it until
    // it is closed). Returns null and shows nothing when context is null or not shown. The bar
    // belongs to the host; the pointer goes null when it expires or is closed.
    static QPointer<InfoBar> display(QWidget *context, InfoSeverity severity,
                                     const QString &title, const QString &message,
                                     std::chrono::milliseconds duration = defaultDuration,
                                     bool closable = true);

    // The host of the window that holds widget, created when missing; null for a null widget.
    static InfoBarHost *of(QWidget *widget);
    // The existing host of window, or null.
    static InfoBarHost *find(QWidget *window);

    // Bars shown now, oldest first.
    QList<InfoBar *> bars() const;

    // Keeps the layer above overlays opened later (dialogs call it).
    void raiseLayer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit InfoBarHost(QWidget *window);
    InfoBar *add(InfoSeverity severity, const QString &title, const QString &message,
                 std::chrono::milliseconds duration, bool closable);
    void remove(InfoBar *bar);
    void relayout();

    QVBoxLayout *_stack;
};

} // namespace toolkit
