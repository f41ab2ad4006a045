// The host has the engine reload the system's fonts when a font is installed, as the Windows
// host does on WM_FONTCHANGE: the host's real window and engine, with fontconfig pointed at a
// configuration of the test's own (FONTCONFIG_FILE), and a font file copied in as an installer
// or a user would.

#include "host_window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Apart from the watched folders: fontconfig writes its cache there on each reload.
QTemporaryDir &cacheFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Counts the application's font-change events: the engine's reload sends one.
class FontChangeCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestFontChange : public QObject
{
    Q_OBJECT

private:
    HostWindowFixture _host;
    FontChangeCounter _counter;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QString::fromLatin1(kFont)));
        QVERIFY(_host.open());
        qApp->installEventFilter(&_counter);
    }

    void aNewFontReloadsTheFonts_data()
    {
        QTest::addColumn<QString>("into");
        QTest::newRow("a font folder that exists") << "fonts";
        QTest::newRow("a configured folder made later") << "later";
    }

    void aNewFontReloadsTheFonts()
    {
        QFETCH(QString, into);
        // Nothing pending from the start or an earlier row.
        QTest::qWait(1000);
        _counter.count = 0;
        const QString target = folder().filePath(into);
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::copy(QString::fromLatin1(kFont), target + "/" + into + ".ttf"));
        QTRY_VERIFY_WITH_TIMEOUT(_counter.count >= 1, 10000);
        // One burst, one reload.
        QTest::qWait(1500);
        QCOMPARE(_counter.count, 1);
    }
};

int main(int argc, char **argv)
{
    // Before anything starts fontconfig: its configuration is the test's, with one font folder
    // that exists and one that does not yet.
    const QString root = folder().path();
    QDir().mkpath(root + "/fonts");
    QFile config(root + "/fonts.conf");
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                 "<fontconfig>\n  <dir>" +
                 (root + "/fonts").toUtf8() + "</dir>\n  <dir>" + (root + "/later").toUtf8() +
                 "</dir>\n  <cachedir>" + cacheFolder().path().toUtf8() +
                 "</cachedir>\n</fontconfig>\n");
    config.close();
    qputenv("FONTCONFIG_FILE", config.fileName().toUtf8());
    QApplication application(argc, argv);
    TestFontChange test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_font_change.moc"
