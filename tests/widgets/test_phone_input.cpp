// The phone input: the country code split off the start number, the full number reported on
// every change (empty while the number is empty), the code's "+" rule in both languages; the
// enrolment form's "tel" fields built on it, and the form-wide submit check.

#include "l10n/localization_provider.h"
#include "utils/form_builder.h"
#include "utils/text_controller.h"
#include "widgets/phone_input.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// The last values the callback received and how many times it ran.
struct Report
{
    QString fullNumber;
    QString countryCode;
    int calls = 0;
};

} // namespace

class TestPhoneInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void changes();
    void codeRule_data();
    void codeRule();
    void formField();
    void validateAll();
};

// An empty code column means the default +385. The number is split only when it starts with the
// code in effect: a +385 number under +386 stays whole, and a national number stays as given.
void TestPhoneInput::split_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("codeBox");
    QTest::addColumn<QString>("numberBox");

    QTest::newRow("default code taken off") << "+385911234567"
                                            << ""
                                            << "+385"
                                            << "911234567";
    QTest::newRow("given code taken off") << "+15551234"
                                          << "+1"
                                          << "+1"
                                          << "5551234";
    QTest::newRow("other code kept in the number") << "+385911234567"
                                                   << "+386"
                                                   << "+386"
                                                   << "+385911234567";
    QTest::newRow("national number") << "0911234567"
                                     << ""
                                     << "+385"
                                     << "0911234567";
    QTest::newRow("empty") << ""
                           << ""
                           << "+385"
                           << "";
}

void TestPhoneInput::split()
{
    QFETCH(QString, initial);
    QFETCH(QString, code);
    QFETCH(QString, codeBox);
    QFETCH(QString, numberBox);
    int calls = 0;
    PhoneInput input(initial, code, [&calls](const QString &, const QString &) { ++calls; });
    QCOMPARE(input.countryCodeBox()->text(), codeBox);
    QCOMPARE(input.phoneBox()->text(), numberBox);
    // Fixed sizes: a code box 100 wide and a 16-pixel font in the number field.
    QCOMPARE(input.countryCodeBox()->width(), 100);
    QCOMPARE(input.phoneBox()->lineEdit()->font().pixelSize(), 16);
    QCOMPARE(input.phoneBox()->lineEdit()->placeholderText(), QStringLiteral("Enter phone number"));
    QCOMPARE(calls, 0); // the start values are no change
}

void TestPhoneInput::changes()
{
    Report report;
    PhoneInput input(QStringLiteral("+385911234567"), QString(),
                     [&report](const QString &full, const QString &code) {
                         // Each call replaces the whole report and adds one to the count, so calls
                         // counts callbacks and the other fields hold the last call.
                         report = {full, code, report.calls + 1};
                     });
    // One typed digit is appended to the split number, and the full number is rebuilt with the
    // code in front.
    QTest::keyClick(input.phoneBox()->lineEdit(), Qt::Key_8);
    QCOMPARE(report.fullNumber, QStringLiteral("+3859112345678"));
    QCOMPARE(report.calls, 1);

    input.phoneBox()->setText(QStringLiteral("  91 555  "));
    // The number is trimmed at both ends and keeps its inner spaces: "  91 555  " becomes "91
    // 555", so the full number is "+38591 555".
    QCOMPARE(report.fullNumber, QStringLiteral("+38591 555"));

    input.countryCodeBox()->setText(QStringLiteral(" +44 "));
    // The code is trimmed too: " +44 " becomes "+44", which prefixes the number unchanged.
    QCOMPARE(report.fullNumber, QStringLiteral("+4491 555"));
    QCOMPARE(report.countryCode, QStringLiteral("+44"));

    // Clearing the number reports the empty full number together with the code.
    input.phoneBox()->setText(QString());
    QCOMPARE(report.fullNumber, QString());
    QCOMPARE(report.countryCode, QStringLiteral("+44"));
    // A number of spaces only counts as empty, like the cleared one.
    input.phoneBox()->setText(QStringLiteral("   "));
    QCOMPARE(report.fullNumber, QString());
    // Five changes: the key press, two number texts, the code, the clear and the blank text.
    QCOMPARE(report.calls, 5);
}

// A required code that is blank after trimming gets the translated required message; any other
// code must start with + after trimming, so " +1" passes, and that message stays English in
// Croatian; an empty optional code passes.
void TestPhoneInput::codeRule_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");

    QTest::newRow("required, empty") << QByteArray("en") << true << ""
                                     << "This field is required";
    QTest::newRow("required, blank") << QByteArray("en") << true << "   "
                                     << "This field is required";
    QTest::newRow("required, blank, Croatian") << QByteArray("hr") << true << " "
                                               << "Ovo polje je obavezno";
    QTest::newRow("required, no plus") << QByteArray("en") << true << "385"
                                       << "Must start with +";
    QTest::newRow("no plus, Croatian is English too") << QByteArray("hr") << true << "385"
                                                      << "Must start with +";
    QTest::newRow("required, good") << QByteArray("en") << true << "+385"
                                    << "";
    QTest::newRow("optional, empty") << QByteArray("en") << false << ""
                                     << "";
    QTest::newRow("optional, no plus") << QByteArray("en") << false << "00385"
                                       << "Must start with +";
    QTest::newRow("optional, spaced plus") << QByteArray("en") << false << " +1"
                                           << "";
}

void TestPhoneInput::codeRule()
{
    QFETCH(QByteArray, language);
    QFETCH(bool, required);
    QFETCH(QString, code);
    QFETCH(QString, error);

    LocalizationProvider provider;
    provider.setLocale(AppLocale(QString::fromLatin1(language)));
    QWidget root;
    auto *input = new PhoneInput(QString(), QString(), {}, required, {}, &root);
    input->countryCodeBox()->setText(code);
    // validate fails exactly when an error text is shown.
    QCOMPARE(input->validate(), error.isEmpty());
    QCOMPARE(input->countryCodeBox()->errorText(), error);
}

void TestPhoneInput::formField()
{
    LocalizationProvider provider;
    provider.setLocale(AppLocale(QStringLiteral("hr")));
    QWidget root;
    TextController controller(QStringLiteral("+385981112222"));
    // The type is written in capitals and still gives a phone input, and the required label gets "
    // *".
    const QVariantMap field{{"id", "f"}, {"label", "Mobitel"}, {"type", "TEL"}, {"required", true}};

    const QList<QWidget *> built =
        FormBuilder::buildFormFields({field}, {{"f", &controller}}, &root, false);
    QCOMPARE(built.size(), 1);
    // unique_ptr deletes the column if a check returns early; once the column is reparented to
    // root, release hands ownership to root.
    std::unique_ptr<QWidget> column(built[0]);
    QCOMPARE(column->findChild<QLabel *>()->text(), QStringLiteral("Mobitel *"));
    auto *input = column->findChild<PhoneInput *>();
    QVERIFY(input);
    QCOMPARE(input->countryCodeBox()->text(), QStringLiteral("+385"));
    // The stored number is split into the default code and the rest.
    QCOMPARE(input->phoneBox()->text(), QStringLiteral("981112222"));

    input->phoneBox()->setText(QStringLiteral("91 000 111"));
    // Edits reach the controller as the full number, code first.
    QCOMPARE(controller.text(), QStringLiteral("+38591 000 111"));
    // A number that is blank after trimming is missing.
    input->phoneBox()->setText(QStringLiteral("   "));
    QCOMPARE(controller.text(), QString());
    column->setParent(&root);
    QVERIFY(!input->validate());
    // The Croatian required error is built from the field's label.
    QCOMPARE(input->phoneBox()->errorText(), QStringLiteral("Mobitel je obavezno"));
    column.release();

    // In edit mode the same field is one text box, and spaces are a value there.
    const QList<QWidget *> edit =
        FormBuilder::buildFormFields({field}, {{"f", &controller}}, &root, true);
    std::unique_ptr<QWidget> editColumn(edit.value(0));
    QVERIFY(!editColumn->findChild<PhoneInput *>());
    // Edit mode builds a plain text box, so no code is split off.
    QVERIFY(editColumn->findChild<toolkit::TextBox *>());
}

void TestPhoneInput::validateAll()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    TextController name, phone;
    const QVariantList fields{
        QVariantMap{{"id", "name"}, {"label", "Name"}, {"required", true}},
        QVariantMap{{"id", "phone"}, {"label", "Phone"}, {"type", "tel"}, {"required", true}}};
    // Widgets built with no parent become children of form when added to its layout, so findChild
    // and validateAll can reach them.
    for (QWidget *w :
         FormBuilder::buildFormFields(fields, {{"name", &name}, {"phone", &phone}}, nullptr))
        layout->addWidget(w);
    auto *input = form.findChild<PhoneInput *>();
    QVERIFY(input);
    // A code without + breaks the code rule even though it is not empty.
    input->countryCodeBox()->setText(QStringLiteral("385"));

    // Every field shows its error, not only the first.
    QVERIFY(!FormBuilder::validateAll(&form));
    // The error texts of every text box are collected and sorted, so the check does not depend on
    // child order.
    const QList<toolkit::TextBox *> boxes = form.findChildren<toolkit::TextBox *>();
    QStringList errors;
    for (const toolkit::TextBox *box : boxes)
        errors << box->errorText();
    errors.sort();
    QCOMPARE(errors, (QStringList{"Must start with +", "Name is required", "Phone is required"}));

    name.setText(QStringLiteral("Ana"));
    input->countryCodeBox()->setText(QStringLiteral("+385"));
    input->phoneBox()->setText(QStringLiteral("91 222"));
    QVERIFY(FormBuilder::validateAll(&form));
    // A null form passes validation.
    QVERIFY(FormBuilder::validateAll(nullptr));
}

QTEST_MAIN(TestPhoneInput)
#include "test_phone_input.moc"
