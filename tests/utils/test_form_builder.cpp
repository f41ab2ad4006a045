// Enrolment forms: reading the form of a template document, and the controls built from its
// fields (skipped fields, labels, keyboards, required texts in both languages, binding).

#include "l10n/localization_provider.h"
#include "toolkit/text_box.h"
#include "utils/form_builder.h"
#include "utils/text_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

// Builds form controls from field maps and checks what was made: each item in the returned list is
// a column widget holding a label and a TextBox bound to that field's controller.
class TestFormBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formFromTemplate_data();
    void formFromTemplate();
    void skippedFields();
    void controls_data();
    void controls();
    void binding();
};

// Rows give whether the template document exists, its data, and the number of fields expected.
// enrollForm may be JSON text or a map, and a parse failure, a wrong shape, a missing key or a
// missing document each yields an empty list.
void TestFormBuilder::formFromTemplate_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<int>("count");

    const QString json = R"({"fields":[{"id":"a"},{"id":"b"}]})";
    const QVariantMap map{{"fields", QVariantList{QVariantMap{{"id", "a"}}}}};
    QTest::newRow("JSON text") << true << QVariantMap{{"enrollForm", json}} << 2;
    QTest::newRow("map") << true << QVariantMap{{"enrollForm", map}} << 1;
    // Malformed JSON, a JSON array and a number each give zero fields.
    QTest::newRow("not JSON") << true << QVariantMap{{"enrollForm", "{fields:"}} << 0;
    QTest::newRow("JSON list, not a map") << true << QVariantMap{{"enrollForm", "[1]"}} << 0;
    QTest::newRow("other type") << true << QVariantMap{{"enrollForm", 5}} << 0;
    QTest::newRow("fields not a list")
        << true << QVariantMap{{"enrollForm", R"({"fields":{"id":"a"}})"}} << 0;
    QTest::newRow("no fields") << true << QVariantMap{{"enrollForm", "{}"}} << 0;
    QTest::newRow("no form") << true << QVariantMap{{"name", "Gym"}} << 0;
    QTest::newRow("missing document") << false << QVariantMap() << 0;
}

void TestFormBuilder::formFromTemplate()
{
    QFETCH(bool, exists);
    QFETCH(QVariantMap, data);
    QFETCH(int, count);
    QCOMPARE(FormBuilder::formFieldsFromTemplateData(exists, data).size(), count);
}

void TestFormBuilder::skippedFields()
{
    // A field is built only when it is a map whose id has a controller; other entries are dropped
    // without any placeholder widget.
    TextController a, b;
    const QHash<QString, TextController *> controllers{{"a", &a}, {"b", &b}};
    // Of five entries, one lacks an id, one is not a map and one names id c, which has no
    // controller, so two controls remain in input order; field b has no label and gets the default
    // English name.
    const QVariantList fields{QVariantMap{{"label", "No id"}}, QStringLiteral("not a map"),
                              QVariantMap{{"id", "a"}, {"label", "First"}},
                              QVariantMap{{"id", "c"}, {"label", "No controller"}},
                              QVariantMap{{"id", "b"}}};
    // With a null parent the caller owns the returned widgets, hence the qDeleteAll below.
    const QList<QWidget *> built = FormBuilder::buildFormFields(fields, controllers, nullptr);
    QCOMPARE(built.size(), 2);
    QCOMPARE(built[0]->findChild<QLabel *>()->text(), QStringLiteral("First"));
    QCOMPARE(built[1]->findChild<QLabel *>()->text(), QStringLiteral("Unnamed Field"));
    qDeleteAll(built);
}

void TestFormBuilder::controls_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QVariantMap>("field");
    QTest::addColumn<bool>("editMode");
    QTest::addColumn<QString>("labelLine");
    QTest::addColumn<int>("hints");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");

    // Hints are compared as plain ints, so each row names the exact flag set expected.
    const int none = Qt::ImhNone, tel = Qt::ImhDialableCharactersOnly;
    const int email = Qt::ImhEmailCharactersOnly;
    const QVariantMap phone{{"id", "f"}, {"label", "Phone"}, {"type", "TEL"}, {"required", true}};
    // In edit mode, three spaces in a required TEL field pass validation, so the expected error is
    // empty.
    QTest::newRow("tel in edit mode: spaces are a value")
        << QByteArray("en") << phone << true << "Phone *" << tel << "   "
        << "";
    QTest::newRow("required text, Croatian")
        << QByteArray("hr") << QVariantMap{{"id", "f"}, {"label", "Grad"}, {"required", true}}
        << false << "Grad *" << none << ""
        << "Grad je obavezno";
    // The string true does not make a field required, so there is no asterisk and no error on
    // empty input.
    QTest::newRow("required only when boolean true")
        << QByteArray("en") << QVariantMap{{"id", "f"}, {"label", "City"}, {"required", "true"}}
        << false << "City" << none << ""
        << "";
    QTest::newRow("Email keyboard")
        << QByteArray("en") << QVariantMap{{"id", "f"}, {"label", "Mail"}, {"type", "Email"}}
        << false << "Mail" << email << ""
        << "";
    // A field with no label gets the Croatian default name, and with the value x there is no
    // error.
    QTest::newRow("unnamed, Croatian") << QByteArray("hr") << QVariantMap{{"id", "f"}} << false
                                       << "Neimenovano polje" << none << "x"
                                       << "";
}

void TestFormBuilder::controls()
{
    QFETCH(QByteArray, language);
    QFETCH(QVariantMap, field);
    QFETCH(bool, editMode);
    QFETCH(QString, labelLine);
    QFETCH(int, hints);
    QFETCH(QString, value);
    QFETCH(QString, error);

    // The locale is set before the controls are built, so the labels and validation texts use that
    // language.
    LocalizationProvider provider;
    provider.setLocale(AppLocale(QString::fromLatin1(language)));
    QWidget root;
    TextController controller;
    const QList<QWidget *> built =
        FormBuilder::buildFormFields({field}, {{"f", &controller}}, &root, editMode);
    QCOMPARE(built.size(), 1);
    // Ownership passes to unique_ptr right after the size check, so the column is freed even when
    // a later check fails.
    std::unique_ptr<QWidget> column(built[0]);
    QCOMPARE(column->findChild<QLabel *>()->text(), labelLine);
    auto *box = column->findChild<toolkit::TextBox *>();
    QVERIFY(box);
    QCOMPARE(int(box->lineEdit()->inputMethodHints()), hints);
    // Each row expects validation on user interaction and a 14 pixel font in the line edit.
    QCOMPARE(box->validationMode(), toolkit::ValidationMode::OnUserInteraction);
    QCOMPARE(box->lineEdit()->font().pixelSize(), 14);
    box->setText(value);
    // validate is called directly, so the error text appears without simulated user input.
    box->validate();
    QCOMPARE(box->errorText(), error);
}

void TestFormBuilder::binding()
{
    // The controller's starting text must appear in the box when it is built, and later edits must
    // flow both ways.
    TextController controller(QStringLiteral("Zagreb"));
    const QList<QWidget *> built = FormBuilder::buildFormFields(
        {QVariantMap{{"id", "city"}, {"placeholder", "City"}}}, {{"city", &controller}}, nullptr);
    // value(0) yields nullptr instead of reading out of range when nothing was built.
    std::unique_ptr<QWidget> column(built.value(0));
    auto *box = column->findChild<toolkit::TextBox *>();
    QCOMPARE(box->text(), QStringLiteral("Zagreb"));
    QCOMPARE(box->lineEdit()->placeholderText(), QStringLiteral("City"));
    box->setText(QStringLiteral("Split"));
    QCOMPARE(controller.text(), QStringLiteral("Split"));
    controller.setText(QStringLiteral("Rijeka"));
    QCOMPARE(box->text(), QStringLiteral("Rijeka"));
}

QTEST_MAIN(TestFormBuilder)
#include "test_form_builder.moc"
