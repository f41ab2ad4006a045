#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects the log lines written while it lives (one at a time), from any thread.
class LogLines
{
public:
    LogLines()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        _previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines() { qInstallMessageHandler(_previous); }

    int count(const QString &prefix) const
    {
        QMutexLocker lock(&mutex());
        int n = 0;
        for (const QString &line : lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool has(const QString &prefix) const { return count(prefix) > 0; }
    // The index of the first line starting with `prefix` from `from` on, or -1.
    int indexOf(const QString &prefix, int from = 0) const
    {
        QMutexLocker lock(&mutex());
        for (int i = from; i < lines().size(); ++i)
            if (lines().at(i).startsWith(prefix))
                return i;
        return -1;
    }
    QString all() const
    {
        QMutexLocker lock(&mutex());
        return lines().join('\n');
    }

private:
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&mutex());
        lines().append(message);
    }
    QtMessageHandler _previous;
};
