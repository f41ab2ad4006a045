/*
 * Tests the Linux host in two ways. In-process, it opens an EngineWindow on the folder that holds
 * TEST_APP_LIBRARY. Out-of-process, it copies the host program, the engine library and, if asked,
 * the test application into a temporary folder laid out like a build, then runs it. The in-process
 * tests read the test application's state through an exported function of TEST_APP_LIBRARY. The
 * out-of-process tests judge the program only by its exit status and by what it writes to standard
 * output and standard error.
 */
#include "host/linux/engine_window.h"
#include "tests/engine/test_app/test_app_state.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A program folder as the build lays it out: the program, the engine beside it and, unless
// told otherwise, the test application as data/app.so.
bool layOutProgram(const QString &folder, bool withApp)
{
    QDir dir(folder);
    // QFile::copy does not overwrite an existing file, so this needs an empty folder; each caller
    // passes a fresh QTemporaryDir.
    bool ok = QFile::copy(QStringLiteral(HOST_PROGRAM), dir.filePath(QStringLiteral("kivora_desktop")))
              && QFile::copy(QStringLiteral(ENGINE_LIBRARY),
                             dir.filePath(QFileInfo(QStringLiteral(ENGINE_LIBRARY)).fileName()));
    // Without data/app.so the program has no application to start, which
    // programExitsWithOneWhenTheEngineCannotStart relies on by passing false.
    if (ok && withApp) {
        ok = dir.mkpath(QStringLiteral("data"))
             && QFile::copy(QStringLiteral(TEST_APP_LIBRARY),
                            dir.filePath(QStringLiteral("data/app.so")));
    }
    return ok;
}

// Returns null when the symbol cannot be resolved, so callers QVERIFY the pointer first. The
// QLibrary object is destroyed without unload(), so the library stays loaded and the returned
// pointer stays usable.
TestAppState *appState()
{
    QLibrary library(QStringLiteral(TEST_APP_LIBRARY));
    auto state = reinterpret_cast<TestAppStateFunction>(library.resolve("kivora_test_app_state"));
    return state ? state() : nullptr;
}

} // namespace

class TestHostProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowIsShownOnlyAfterTheFirstFrame()
    {
        QString folder = QFileInfo(QStringLiteral(TEST_APP_LIBRARY)).absolutePath();
        EngineWindow window(engine::EngineProject(folder.toStdWString()));
        QVERIFY(window.Open(QStringLiteral("Kivora"), {10, 10}, {1280, 720}));
        QVERIFY(window.window());
        // Open() returns with the window still hidden. It becomes visible only later, and the
        // timed check below waits up to 20 seconds for that.
        QVERIFY(!window.window()->isVisible());
        QCOMPARE(window.window()->windowTitle(), QStringLiteral("Kivora"));
        QTRY_VERIFY_WITH_TIMEOUT(window.window()->isVisible(), 20000);
        TestAppState *state = appState();
        QVERIFY(state);
        // The application saw a hidden window when it began. paintsBeforeShown is checked with
        // QTRY because it may still be counting when the window appears.
        QVERIFY(!state->windowVisibleAtEntry);
        QTRY_VERIFY(state->paintsBeforeShown >= 1);
    }

    void openFailsWithoutAnApplication()
    {
        QTemporaryDir empty;
        // ignoreMessage also fails the test if no warning starting with "Engine: " arrives, so a
        // failing open must log one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Engine: ")));
        EngineWindow window(engine::EngineProject(empty.path().toStdWString()));
        QVERIFY(!window.Open(QStringLiteral("Kivora"), {10, 10}, {1280, 720}));
    }

    void programExitsWithOneWhenTheEngineCannotStart()
    {
        QTemporaryDir folder;
        QVERIFY(layOutProgram(folder.path(), false));
        QProcess program;
        program.start(folder.filePath(QStringLiteral("kivora_desktop")), {});
        QVERIFY(program.waitForFinished(60000));
        // A normal exit with code 1 separates a reported start failure from a crash, and standard
        // error must name the missing data/app.so.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(program.readAllStandardError().contains("data/app.so"));
    }

    void programRunsUnderXvfbAndEndsWithZero()
    {
        QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed");
        QTemporaryDir folder;
        QVERIFY(layOutProgram(folder.path(), true));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Forces the X11 platform plugin so the program draws on the virtual display that xvfb-run
        // provides.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("KIVORA_TEST_APP_CLOSE_WHEN_SHOWN"), QStringLiteral("1"));
        program.setProcessEnvironment(env);
        // -a picks a free display number and -s passes the screen size to the X server. The
        // program gets three arguments, one of them empty and one non-ASCII, to check that each
        // arrives intact.
        program.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"),
                                QStringLiteral("-screen 0 1920x1080x24"),
                                folder.filePath(QStringLiteral("kivora_desktop")),
                                QStringLiteral("--first"), QString(), QStringLiteral("Ž")});
        QVERIFY(program.waitForFinished(120000));
        QByteArray out = program.readAllStandardOutput();
        // Standard error becomes the failure message, so a failing run shows why it failed.
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        // The bytes \xc5\xbd are the UTF-8 encoding of Ž, so the argument crossed xvfb-run and the
        // program unchanged; the empty argument prints as [].
        QVERIFY2(out.contains("test app: arguments [--first] [] [\xc5\xbd]"), out.constData());
        QVERIFY2(out.contains("window visible at entry: no"), out.constData());
        // The program reports how many frames passed before the window was shown, and that count
        // must be at least one.
        QRegularExpression shown(QStringLiteral("shown after (\\d+) frame"));
        auto match = shown.match(QString::fromUtf8(out));
        QVERIFY2(match.hasMatch(), out.constData());
        QVERIFY(match.captured(1).toInt() >= 1);
    }
};

QTEST_MAIN(TestHostProgram)
#include "tst_host_program.moc"
