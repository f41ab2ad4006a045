// A template's enrolment form read from the real local backend through the process's document
// store: the form as a JSON text and as a map, and every way it can be missing or unreadable.

#include "seeded_desk.h"

#include "utils/form_builder.h"

using test_support::awaitTask;

class TestTemplateForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The desk's start hands back its failure reason through why, and QVERIFY2 prints it, so a
    // backend that cannot start fails every row with a readable message instead of a bare false.
    void initTestCase()
    {
        QString why;
        QVERIFY2(_desk.start(&why), qPrintable(why));
    }

    // Each row stores a template document with form as its enrollForm entry, or stores nothing
    // when stored is false, and expects the field ids read back in order; every malformed or
    // missing shape expects an empty list rather than an error.
    void loadFormFieldsForTemplate_data()
    {
        QTest::addColumn<bool>("stored");   // whether the template document exists
        QTest::addColumn<QVariant>("form"); // invalid: the template has no form
        QTest::addColumn<QStringList>("fieldIds");

        const QString json = QStringLiteral(
            R"({"fields":[{"id":"name","label":"Name","required":true},{"id":"phone","type":"tel"}]})");
        const QVariantMap map{
            {"fields", QVariantList{QVariantMap{{"id", "city"}, {"label", "City"}}}}};
        QTest::newRow("JSON text") << true << QVariant(json) << QStringList{"name", "phone"};
        QTest::newRow("map") << true << QVariant(map) << QStringList{"city"};
        QTest::newRow("text that is not JSON") << true << QVariant("{fields: [") << QStringList();
        QTest::newRow("JSON that is not a map")
            << true << QVariant("[{\"id\":\"x\"}]") << QStringList();
        QTest::newRow("fields not a list")
            << true << QVariant(QVariantMap{{"fields", "name"}}) << QStringList();
        QTest::newRow("form without fields") << true << QVariant("{}") << QStringList();
        QTest::newRow("form of another type") << true << QVariant(qint64(7)) << QStringList();
        QTest::newRow("template without a form") << true << QVariant() << QStringList();
        QTest::newRow("no such template") << false << QVariant() << QStringList();
    }

    void loadFormFieldsForTemplate()
    {
        QFETCH(bool, stored);
        QFETCH(QVariant, form);
        QFETCH(QStringList, fieldIds);
        // The id comes from the row tag with spaces turned into underscores, so each row writes
        // its own document: "map" gives form_map, and "no such template" gives
        // form_no_such_template, which nothing writes.
        QString id = QStringLiteral("form_") + QString::fromLatin1(QTest::currentDataTag());
        id.replace(QLatin1Char(' '), QLatin1Char('_'));
        if (stored) {
            QVariantMap data{{"name", "Gym"}, {"userId", _desk.ownerUid()}};
            // An invalid QVariant leaves the enrollForm key out entirely, which is what the
            // "template without a form" row needs.
            if (form.isValid())
                data.insert("enrollForm", form);
            awaitTask(_desk.store()->doc("templates/" + id).set(data));
        }
        auto loading = FormBuilder::loadFormFieldsForTemplate(id);
        const QVariantList fields = awaitTask(std::move(loading));
        QStringList ids;
        // A field that is not a map, or has no id, adds an empty string here, which then shows up
        // as a mismatch against fieldIds.
        for (const QVariant &field : fields)
            ids.append(field.toMap().value("id").toString());
        QCOMPARE(ids, fieldIds);
    }

private:
    SeededDesk _desk;
};

QTEST_MAIN(TestTemplateForm)
#include "test_template_form.moc"
