#include "toolkit/combo_box.h"

#include <QtTest>

using toolkit::ComboBox;
using toolkit::ComboItem;

class TestComboBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placeholderUntilChosen()
    {
        ComboBox box;
        box.setPlaceholderText("Select language");
        box.setItems({{"hr", "Hrvatski"}, {"en", "English"}});
        QVERIFY(!box.hasSelection());
        QVERIFY(!box.value().isValid());
        box.setValue("en");
        QCOMPARE(box.currentText(), QStringLiteral("English"));
        box.setValue("xx");
        QVERIFY(!box.hasSelection());
    }

    void entryWithoutValueIsAChoice()
    {
        ComboBox box;
        box.setItems({{QVariant(), "No plan"}, {1, "Monthly"}});
        box.setValue(QVariant());
        QVERIFY(box.hasSelection());
        QCOMPARE(box.currentText(), QStringLiteral("No plan"));
        QVERIFY(!box.value().isValid());
        box.clearSelection();
        QVERIFY(!box.hasSelection());
    }

    void liveUpdatesKeepSelection_data()
    {
        QTest::addColumn<QVariantList>("newValues");
        QTest::addColumn<bool>("kept");
        QTest::newRow("still there, moved") << QVariantList{3, 2} << true;
        QTest::newRow("removed") << QVariantList{1, 3} << false;
    }
    void liveUpdatesKeepSelection()
    {
        QFETCH(QVariantList, newValues);
        QFETCH(bool, kept);
        ComboBox box;
        QSignalSpy picked(&box, &ComboBox::valueSelected);
        box.setItems({{1, "one"}, {2, "two"}});
        box.setValue(2);
        QList<ComboItem> items;
        for (const QVariant &v : newValues) {
            items.append({v, QStringLiteral("item %1").arg(v.toInt())});
        }
        box.setItems(items);
        QCOMPARE(box.hasSelection(), kept);
        if (kept) {
            QCOMPARE(box.value().toInt(), 2);
            QCOMPARE(box.currentText(), QStringLiteral("item 2"));
        }
        QCOMPARE(picked.count(), 0);
        QCOMPARE(box.items().size(), items.size());
    }

    void longTextDoesNotWidenBox()
    {
        ComboBox box;
        const int before = box.sizeHint().width();
        box.setItems({{1, QString(300, QLatin1Char('x'))}});
        box.setValue(1);
        QCOMPARE(box.sizeHint().width(), before);
    }
};

QTEST_MAIN(TestComboBox)
#include "test_combo_box.moc"
