/*
 * Exercises toolkit choice controls and page parts through real mouse and key events on shown
 * windows. Appearance is compared by grabbing widget images before and after each change in state.
 * Ownership is checked with QPointer and with child counts after widgets are removed. QTRY_ macros
 * let checks pass once the event loop has run, which allows removals that only take effect later.
 */
#include "toolkit/badge.h"
#include "toolkit/button.h"
#include "toolkit/check_box.h"
#include "toolkit/chip.h"
#include "toolkit/empty_state.h"
#include "toolkit/page_header.h"
#include "toolkit/radio_button.h"
#include "toolkit/segmented_tabs.h"
#include "toolkit/status_dot.h"

#include <QLabel>
#include <QtTest>

using toolkit::SegmentedTabs;

class TestChoices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkBoxCyclesAndPaintsEachState()
    {
        toolkit::CheckBox box("Send receipts");
        box.setTristate(true);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Index 0 is the unchecked start; each tristate click then appends one image, four in all.
        QList<QImage> looks{box.grab().toImage()};
        // A click on the text toggles too: the whole control is the hit area.
        const QPoint onText(box.width() - 4, box.height() / 2);
        for (Qt::CheckState expected : {Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked}) {
            QTest::mouseClick(&box, Qt::LeftButton, {}, onText);
            QCOMPARE(box.checkState(), expected);
            looks.append(box.grab().toImage());
        }
        // The three states must paint differently, and a full cycle must paint exactly as it
        // started.
        QVERIFY(looks[0] != looks[1] && looks[1] != looks[2] && looks[0] != looks[2]);
        QCOMPARE(looks[3], looks[0]);
    }

    void radioButtonsAreExclusive()
    {
        QWidget group;
        // No button group is made, so exclusivity comes from the shared parent alone.
        auto *a = new toolkit::RadioButton("Day", &group);
        auto *b = new toolkit::RadioButton("Week", &group);
        // Moved so the two buttons do not overlap and each click lands on its own button.
        b->move(0, 40);
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        const QImage off = a->grab().toImage();
        QTest::mouseClick(a, Qt::LeftButton);
        QVERIFY(a->isChecked());
        QVERIFY(off != a->grab().toImage());
        // Clicked near its right edge, on the text, so the label counts as part of the hit area.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 2, b->height() / 2));
        QVERIFY(b->isChecked());
        QVERIFY(!a->isChecked());
    }

    void segmentedTabsSelection()
    {
        SegmentedTabs tabs;
        QSignalSpy changed(&tabs, &SegmentedTabs::currentChanged);
        QCOMPARE(tabs.currentIndex(), -1);
        tabs.setItems({"Week", "Month", "Year"});
        QCOMPARE(tabs.currentIndex(), 0);
        // Giving items to an empty control selects the first one and reports it once; takeFirst
        // consumes that signal, so later counts start clean.
        QCOMPARE(changed.takeFirst().at(0).toInt(), 0);
        tabs.resize(300, 32);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));

        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.segmentRect(2).center());
        QCOMPARE(tabs.currentIndex(), 2);
        // Right on the last segment stays put, so the arrow keys do not wrap.
        QTest::keyClick(&tabs, Qt::Key_Right);
        QCOMPARE(tabs.currentIndex(), 2);
        QTest::keyClick(&tabs, Qt::Key_Left);
        QCOMPARE(tabs.currentIndex(), 1);
        // Out of range and the current index change nothing and report nothing.
        changed.clear();
        for (int index : {-1, 3, 1}) {
            tabs.setCurrentIndex(index);
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(tabs.currentIndex(), 1);
        // Segments tile the frame without gaps.
        QCOMPARE(tabs.segmentRect(0).right() + 1, tabs.segmentRect(1).left());
        // The last segment ends two pixels inside the widget's right edge, leaving room for the
        // frame.
        QCOMPARE(tabs.segmentRect(2).right(), tabs.width() - 3);
        // Index 3 is past the three items, so its rectangle is null.
        QVERIFY(tabs.segmentRect(3).isNull());

        // Fewer items keep the index while it is valid; none leaves no selection.
        tabs.setItems({"A", "B"});
        QCOMPARE(tabs.currentIndex(), 1);
        tabs.setItems({"A"});
        QCOMPARE(tabs.currentIndex(), 0);
        tabs.setItems({});
        QCOMPARE(tabs.currentIndex(), -1);
        // With no items, neither keys nor clicks may select anything.
        QTest::keyClick(&tabs, Qt::Key_Right);
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(tabs.currentIndex(), -1);
    }

    void chipRemovesOrToggles()
    {
        toolkit::Chip chip("Gym");
        chip.setCheckable(true);
        chip.setIconKind(toolkit::IconKind::Tag);
        const int plainWidth = chip.sizeHint().width();
        chip.setRemovable(true);
        QVERIFY(chip.sizeHint().width() > plainWidth);
        chip.resize(chip.sizeHint());
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QSignalSpy removed(&chip, &toolkit::Chip::removeRequested);
        // x = 8 is on the chip's leading side, away from the remove area, so this click toggles
        // the chip.
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(8, chip.height() / 2));
        QVERIFY(chip.isChecked());
        QCOMPARE(removed.count(), 0);
        QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.removeRect().center());
        QCOMPARE(removed.count(), 1);
        // The remove click leaves the checked state untouched.
        QVERIFY(chip.isChecked());
        chip.setRemovable(false);
        QVERIFY(chip.removeRect().isNull());
    }

    void pageHeaderAndEmptyState()
    {
        toolkit::PageHeader header("Members");
        QSignalSpy back(&header, &toolkit::PageHeader::backClicked);
        header.addAction(new toolkit::Button(toolkit::ButtonStyle::Accent, "Add"));
        // A null action is part of the tested input, alongside a real button.
        header.addAction(nullptr);
        header.show();
        QVERIFY(!header.isBackButtonVisible());
        header.setBackButtonVisible(true, "Back");
        QVERIFY(header.isBackButtonVisible());
        QCOMPARE(header.backButton()->toolTip(), QStringLiteral("Back"));
        QTest::mouseClick(header.backButton(), Qt::LeftButton);
        QCOMPARE(back.count(), 1);
        header.clearActions();
        // Only the back button stays.
        QTRY_COMPARE(header.findChildren<toolkit::Button *>().size(), 1);

        // The description is empty; of the icon, title and description labels, found in that
        // order, the third stays hidden.
        toolkit::EmptyState empty(toolkit::IconKind::People, "No members", {});
        empty.show();
        const auto labels = empty.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 3);
        QVERIFY(!labels.at(0)->pixmap().isNull());
        QVERIFY(labels.at(1)->isVisible());
        QVERIFY(!labels.at(2)->isVisible());
        // QPointer tracks the button, so the test can see it deleted once the action is replaced
        // by nullptr.
        QPointer<QWidget> first = new toolkit::Button("Add member");
        empty.setAction(first);
        QCOMPARE(empty.action(), first.data());
        empty.setAction(nullptr);
        QTRY_VERIFY(!first);
        // Reuses the label list taken above, so the same icon label object must now be hidden.
        empty.setIconKind(std::nullopt);
        QVERIFY(!labels.at(0)->isVisible());
    }

    void badgeAndDotSizeToTheirText()
    {
        toolkit::Badge badge;
        // Without text the badge is square; text then makes it wider than tall.
        QCOMPARE(badge.sizeHint().width(), badge.sizeHint().height());
        badge.setText("Expired");
        QVERIFY(badge.sizeHint().width() > badge.sizeHint().height());
        QVERIFY(badge.color().isValid());
        toolkit::StatusDot dot(QColor(0xFF107C10));
        const int bare = dot.sizeHint().width();
        dot.setText("Active");
        QVERIFY(dot.sizeHint().width() > bare);
    }
};

QTEST_MAIN(TestChoices)
#include "test_choices.moc"
