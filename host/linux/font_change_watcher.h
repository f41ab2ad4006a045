#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>

// The Linux counterpart of the Windows host's WM_FONTCHANGE: watches the folders and files that
// fontconfig reads (its font folders, its configuration folders and files, and the nearest
// existing parent of a configured folder not made yet, such as ~/.local/share/fonts) and calls
// onChange once a burst of changes has settled (kSettle), as an installer copies many files. The
// watched set is collected again after each change, so new folders are watched too.
// Main thread; onChange runs on it.
class FontChangeWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSettle = 500; // ms

    explicit FontChangeWatcher(std::function<void()> onChange, QObject *parent = nullptr);

    // What is watched now (for tests and logs).
    QStringList watchedPaths() const;

private:
    void _watch();
    void _changed();

    std::function<void()> _onChange;
    QFileSystemWatcher _watcher;
    QTimer _settle;
};
