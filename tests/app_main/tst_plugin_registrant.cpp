/*
 * Checks that PluginRegistrant::registerAll runs each plug-in's registration in list order and,
 * when one throws, prints a debug line naming it and goes on with the rest.
 */
#include "main/plugin_registrant.h"

#include <QTest>

#include <stdexcept>

class TestPluginRegistrant : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFailingRegistrationIsPrintedAndTheRestStillRun()
    {
        QStringList ran;
        QList<platform::AppPlugin> plugins{
            {QStringLiteral("first"), [&] { ran << "first"; }},
            {QStringLiteral("broken"), [] { throw std::runtime_error("no library"); }},
            {QStringLiteral("odd"), [] { throw 42; }},
            {QStringLiteral("last"), [&] { ran << "last"; }},
        };
        // Unlike the std::runtime_error, the thrown int has no text, so its expected line only
        // says unknown error.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                             "^`broken` threw an error: no library\\.")));
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^`odd` threw an unknown error")));
        PluginRegistrant::registerAll(plugins);
        QCOMPARE(ran, (QStringList{"first", "last"}));
    }
};

QTEST_GUILESS_MAIN(TestPluginRegistrant)
#include "tst_plugin_registrant.moc"
