#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Takes the place of the desktop's address opener (xdg-open) while it lives: a script of that
// name first on PATH that records each address it is given and ends with the status chosen by
// setExitCode (0: opened; 3, as xdg-open when no browser is set up: failed). removeFromPath()
// leaves the machine without any opener on PATH. Restores PATH when destroyed.
class FakeUrlOpener
{
public:
    FakeUrlOpener()
        : _savedPath(qgetenv("PATH"))
    {
        _log = _dir.filePath(QStringLiteral("opened.txt"));
        _exit = _dir.filePath(QStringLiteral("exit-code"));
        setExitCode(0);
        QFile script(_dir.filePath(QStringLiteral("xdg-open")));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + _log.toUtf8() +
                         "'\nexit $(cat '" + _exit.toUtf8() + "')\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", _dir.path().toUtf8() + ':' + _savedPath);
    }

    ~FakeUrlOpener() { qputenv("PATH", _savedPath); }

    FakeUrlOpener(const FakeUrlOpener &) = delete;
    FakeUrlOpener &operator=(const FakeUrlOpener &) = delete;

    void setExitCode(int code)
    {
        QFile file(_exit);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(code));
    }

    // No opener anywhere: PATH holds only an empty folder.
    void removeFromPath() { qputenv("PATH", _empty.path().toUtf8()); }

    // The addresses given to the opener so far, in order.
    QStringList opened() const
    {
        QFile file(_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QByteArray _savedPath;
    QTemporaryDir _dir;
    QTemporaryDir _empty;
    QString _log;
    QString _exit;
};
