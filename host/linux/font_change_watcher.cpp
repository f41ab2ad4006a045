/*
 * Watches the files and folders that fontconfig reads and reports font changes once a burst of
 * changes has settled. Every change signal from the QFileSystemWatcher restarts one single-shot
 * timer. When the timer fires, _changed collects the watched set again and then calls onChange.
 * _watch gathers fontconfig's paths, replaces each one that does not exist yet with its nearest
 * existing parent, and applies only the difference from what is already watched.
 */
#include "host/linux/font_change_watcher.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <fontconfig/fontconfig.h>

namespace {

// The texts of a fontconfig list; the list is freed.
void takeStrings(FcStrList *list, QSet<QString> &into)
{
    if (!list)
        return;
    // FcStrListNext returns null at the end of the list. Each text is copied into a QString before
    // FcStrListDone frees the list.
    while (FcChar8 *text = FcStrListNext(list))
        into.insert(QString::fromLocal8Bit(reinterpret_cast<const char *>(text)));
    FcStrListDone(list);
}

// The path itself when it exists, else its nearest existing parent (whose change tells that the
// path was made).
QString existingSelfOrParent(const QString &path)
{
    QFileInfo info(path);
    // This climbs through the parents. For example, if ~/.local/share/fonts is missing but
    // ~/.local/share exists, ~/.local/share is watched instead.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        // At the root, the parent is the path itself. If even the root does not exist, the path is
        // dropped.
        if (parent == info.absoluteFilePath())
            return QString();
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

} // namespace

FontChangeWatcher::FontChangeWatcher(std::function<void()> onChange, QObject *parent)
    : QObject(parent)
    , _onChange(std::move(onChange))
{
    // Each change restarts the 500 ms interval, so a burst of many file copies leads to one
    // onChange, 500 ms after its last change.
    _settle.setSingleShot(true);
    _settle.setInterval(kSettle);
    connect(&_settle, &QTimer::timeout, this, &FontChangeWatcher::_changed);
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, &_settle,
            qOverload<>(&QTimer::start));
    connect(&_watcher, &QFileSystemWatcher::fileChanged, &_settle, qOverload<>(&QTimer::start));
    _watch();
}

QStringList FontChangeWatcher::watchedPaths() const
{
    return _watcher.directories() + _watcher.files();
}

void FontChangeWatcher::_watch()
{
    // Brings fontconfig's own view up to date first, so folders added by the change are listed.
    FcInitBringUptoDate();
    QSet<QString> paths;
    FcConfig *config = FcConfigGetCurrent();
    takeStrings(FcConfigGetFontDirs(config), paths);
    takeStrings(FcConfigGetConfigDirs(config), paths);
    takeStrings(FcConfigGetConfigFiles(config), paths);
    QSet<QString> watch;
    for (const QString &path : paths) {
        const QString existing = existingSelfOrParent(path);
        if (!existing.isEmpty())
            watch.insert(existing);
    }
    // Paths that stay in the set are neither removed nor added again; only the ones that left or
    // joined are touched.
    const QStringList before = watchedPaths();
    QStringList gone;
    for (const QString &path : before) {
        if (!watch.contains(path))
            gone << path;
    }
    if (!gone.isEmpty())
        _watcher.removePaths(gone);
    QStringList added;
    for (const QString &path : watch) {
        if (!before.contains(path))
            added << path;
    }
    if (!added.isEmpty())
        _watcher.addPaths(added);
}

void FontChangeWatcher::_changed()
{
    // The watched set is collected again before onChange is called, so folders created by the
    // change are already watched.
    _watch();
    if (_onChange)
        _onChange();
}
