/*
 * Tests a text field wrapper that can be single- or multi-line, validates through a callback in
 * one of three modes, caps its length and shows an error line. required is the validator used:
 * empty text fails with a message, anything else passes. The tests separate program changes
 * through setText from typed edits, because the validation modes and the textEdited signal treat
 * them differently.
 */
#include "toolkit/text_box.h"

#include <QPlainTextEdit>
#include <QtTest>

using toolkit::TextBox;
using toolkit::ValidationMode;

namespace {
QString required(const QString &v)
{
    return v.isEmpty() ? QStringLiteral("Name is required") : QString();
}
} // namespace

class TestTextBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void validationModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("errorAfterProgramSet");
        QTest::addColumn<bool>("errorAfterUserClears");
        // The columns say whether setText("") shows an error and whether typing then erasing does:
        // Disabled only on validate, OnUserInteraction after typed edits, Always after program
        // changes too.
        QTest::newRow("on submit") << int(ValidationMode::Disabled) << false << false;
        QTest::newRow("on interaction") << int(ValidationMode::OnUserInteraction) << false << true;
        QTest::newRow("always") << int(ValidationMode::Always) << true << true;
    }
    void validationModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, errorAfterProgramSet);
        QFETCH(bool, errorAfterUserClears);
        TextBox box;
        box.setValidator(required);
        box.setValidationMode(static_cast<ValidationMode>(mode));
        box.show();
        // Setting "x" first makes the following setText("") a real change to empty text.
        box.setText("x");
        box.setText("");
        QCOMPARE(box.hasError(), errorAfterProgramSet);
        QTest::keyClicks(box.lineEdit(), "a");
        // The typed "a" makes the text non-empty, so no mode shows an error at this point.
        QVERIFY(!box.hasError());
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
        QCOMPARE(box.hasError(), errorAfterUserClears);
        // Submit always validates and shows the error line.
        QVERIFY(!box.validate());
        QCOMPARE(box.errorText(), QStringLiteral("Name is required"));
        box.setText("ok");
        QVERIFY(box.validate());
        QVERIFY(!box.hasError());
    }

    void maxLengthCutsTypedAndSetText_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::newRow("single line") << false;
        QTest::newRow("multi line") << true;
    }
    void maxLengthCutsTypedAndSetText()
    {
        QFETCH(bool, multiLine);
        TextBox box;
        if (multiLine) {
            box.setMultiLine(3, 6);
        }
        box.setMaxLength(5);
        box.show();
        // The limit of 5 also cuts text set by the program, not only typed text.
        box.setText("abcdefgh");
        QCOMPARE(box.text(), QStringLiteral("abcde"));
        box.setText("");
        // The cast gives both branches of the conditional the same type.
        QWidget *editor = multiLine ? static_cast<QWidget *>(box.plainTextEdit()) : box.lineEdit();
        QTest::keyClicks(editor, "1234567");
        QCOMPARE(box.text(), QStringLiteral("12345"));
    }

    void multiLineGrowsWithinLineCount()
    {
        TextBox box;
        box.setMultiLine(2, 4);
        box.show();
        const int twoLines = box.plainTextEdit()->height();
        box.setText("1\n2\n3");
        const int threeLines = box.plainTextEdit()->height();
        // Three lines are taller than two, the minimum set by setMultiLine(2, 4).
        QVERIFY(threeLines > twoLines);
        box.setText("1\n2\n3\n4\n5\n6\n7\n8");
        const int capped = box.plainTextEdit()->height();
        box.setText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
        // Eight and ten lines give the same height, since growth stops at the four-line maximum.
        QCOMPARE(box.plainTextEdit()->height(), capped);
    }

    void callerErrorAndSignals()
    {
        TextBox box;
        QSignalSpy edited(&box, &TextBox::textEdited);
        QSignalSpy changed(&box, &TextBox::textChanged);
        QSignalSpy submitted(&box, &TextBox::submitted);
        box.show();
        box.setText("set");
        QCOMPARE(edited.count(), 0);
        // setText counts as a change but not as an edit; only the typed key below emits
        // textEdited.
        QCOMPARE(changed.count(), 1);
        QTest::keyClick(box.lineEdit(), Qt::Key_A);
        QCOMPARE(edited.count(), 1);
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        box.setErrorText("Taken");
        QVERIFY(box.hasError());
        // An error set by the caller is also flagged on the line edit through its "error"
        // property.
        QVERIFY(box.lineEdit()->property("error").toBool());
        // An empty error text clears the flag again.
        box.setErrorText(QString());
        QVERIFY(!box.lineEdit()->property("error").toBool());
    }
};

QTEST_MAIN(TestTextBox)
#include "test_text_box.moc"
