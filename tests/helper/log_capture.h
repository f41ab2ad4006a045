#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects every log line written while it lives (one at a time; not thread-safe).
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(_previous); }

    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }
    // Whether a line starts with `prefix`.
    bool has(const QString &prefix) const {
        for (const QString &line : lines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }
    QString all() const { return lines().join('\n'); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) {
        lines().append(message);
    }
    QtMessageHandler _previous;
};
