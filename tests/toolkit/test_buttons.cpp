/*
 * Drives toolkit buttons and the progress ring through real clicks and size hints. The busy state
 * is checked across styles and across earlier enabled states, with a QSignalSpy proving that
 * clicks are swallowed while busy and restored afterwards. Further cases cover the square
 * icon-only factory, the stretching load-more style, and the ring's clamping of diameter and
 * value.
 */
#include "toolkit/button.h"
#include "toolkit/progress_ring.h"

#include <QtTest>

using toolkit::Button;
using toolkit::ButtonStyle;

class TestButtons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void busyStateDisablesShowsRingAndRestores_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("enabledBefore");
        // The style travels as an int, so QFETCH needs no metatype registration for the enum.
        QTest::newRow("accent") << int(ButtonStyle::Accent) << true;
        // This row checks that ending the busy state brings back the earlier disabled state rather
        // than forcing the button enabled.
        QTest::newRow("filled, was disabled") << int(ButtonStyle::Filled) << false;
        QTest::newRow("standard") << int(ButtonStyle::Standard) << true;
        QTest::newRow("load more") << int(ButtonStyle::LoadMore) << true;
    }
    void busyStateDisablesShowsRingAndRestores()
    {
        QFETCH(int, style);
        QFETCH(bool, enabledBefore);
        Button button(static_cast<ButtonStyle>(style), "Check In");
        button.setIconKind(toolkit::IconKind::Person);
        button.setEnabled(enabledBefore);
        // Shown, because isVisible() stays false for every child of a hidden widget, which would
        // make the ring check meaningless.
        button.show();
        QSignalSpy clicks(&button, &QPushButton::clicked);

        button.setBusy(true, "Processing...");
        QVERIFY(button.isBusy());
        QVERIFY(!button.isEnabled());
        auto *ring = button.findChild<toolkit::ProgressRing *>();
        QVERIFY(ring && ring->isVisible());
        QVERIFY(button.rect().contains(ring->geometry()));
        // No value means the ring spins indeterminately while the button is busy.
        QVERIFY(!ring->value().has_value());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 0);
        // The busy text widens the button; the button's own text is kept.
        QVERIFY(button.sizeHint().width() > QFontMetrics(button.font()).horizontalAdvance("Processing..."));
        QCOMPARE(button.text(), QStringLiteral("Check In"));

        button.setBusy(false);
        QVERIFY(!ring->isVisible());
        QCOMPARE(button.isEnabled(), enabledBefore);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), enabledBefore ? 1 : 0);
    }

    void iconOnlyIsSquareAndNamed()
    {
        // The button has no parent, so the test deletes it itself.
        Button *b = Button::iconOnly(toolkit::IconKind::Delete, "Delete");
        QCOMPARE(b->sizeHint().width(), b->sizeHint().height());
        QCOMPARE(b->toolTip(), QStringLiteral("Delete"));
        QCOMPARE(b->buttonStyle(), ButtonStyle::Subtle);
        delete b;
    }

    void loadMoreStretches()
    {
        Button b(ButtonStyle::LoadMore, "Load more");
        QCOMPARE(b.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(b.sizeHint().height(), 40);
    }

    void progressRingClampsSizeAndValue()
    {
        toolkit::ProgressRing ring(100);
        // Asked for 100, the diameter is held at 40; after setDiameter(4) the hint is 16 by 16, so
        // both ends are clamped.
        QCOMPARE(ring.diameter(), 40);
        ring.setDiameter(4);
        QCOMPARE(ring.sizeHint(), QSize(16, 16));
        ring.setValue(1.5);
        QCOMPARE(*ring.value(), 1.0);
        // NaN becomes 0 rather than propagating, and nullopt returns the ring to indeterminate.
        ring.setValue(std::nan(""));
        QCOMPARE(*ring.value(), 0.0);
        ring.setValue(std::nullopt);
        QVERIFY(!ring.value());
    }
};

QTEST_MAIN(TestButtons)
#include "test_buttons.moc"
