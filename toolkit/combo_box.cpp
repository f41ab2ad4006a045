/*
 * Draws a combo box itself and tracks its selection by item values rather than indices. Index -1
 * means nothing is selected, and the placeholder is then painted. setItems rebuilds the list with
 * signals blocked and restores the earlier value through setValue. valueSelected comes only from
 * QComboBox::activated, so neither a rebuild nor setValue emits it. paintEvent draws from the
 * hover flag kept by enterEvent and leaveEvent, from focus and from the enabled state, and
 * repaints on each Theme change.
 */
#include "toolkit/combo_box.h"
#include "toolkit/elided_text.h"

#include "toolkit/icon.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QWheelEvent>

namespace toolkit {

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *list = new QListView(this);
    list->setTextElideMode(Qt::ElideRight);
    list->setUniformItemSizes(true);
    setView(list);
    // Starts with no selection, so the placeholder shows until a value is set or picked.
    setCurrentIndex(-1);
    // activated is emitted only when the user chooses an item, unlike currentIndexChanged.
    connect(this, &QComboBox::activated, this,
            [this](int index) { Q_EMIT valueSelected(itemData(index)); });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ComboBox::wheelEvent(QWheelEvent *event)
{
    // Left to the parents: the scroll area the box stands in scrolls.
    event->ignore();
}

void ComboBox::setItems(const QList<ComboItem> &items)
{
    // Read before clear(), which drops the current index.
    const bool had = hasSelection();
    const QVariant previous = currentData();
    const QSignalBlocker block(this);
    clear();
    for (const ComboItem &item : items) {
        addItem(item.text, item.value);
    }
    // Adding to an empty box selects its first item, so the index is reset here before the old
    // value is looked up.
    setCurrentIndex(-1);
    // Example: if 3 was selected and some new item carries 3, that item is selected; if none does,
    // or nothing was selected before, the box stays at -1.
    if (had) {
        setValue(previous);
    }
    update();
}

QList<ComboItem> ComboBox::items() const
{
    QList<ComboItem> list;
    for (int i = 0; i < count(); ++i) {
        list.append({itemData(i), itemText(i)});
    }
    return list;
}

void ComboBox::setValue(const QVariant &value)
{
    for (int i = 0; i < count(); ++i) {
        const QVariant data = itemData(i);
        // Valid values match by equality; an invalid value matches only an item whose data is
        // invalid, so setValue(QVariant()) selects the entry without value.
        if (data.isValid() == value.isValid() && (!value.isValid() || data == value)) {
            setCurrentIndex(i);
            return;
        }
    }
    setCurrentIndex(-1);
}

QVariant ComboBox::value() const
{
    return hasSelection() ? currentData() : QVariant();
}

QSize ComboBox::sizeHint() const
{
    const QFontMetrics fm(font());
    // Example: with an average character width of 7 and the minimum contents length of 8 set in
    // the constructor, the hint is 7 * 8 + 56 = 112 wide and 32 high.
    return {fm.averageCharWidth() * minimumContentsLength() + 56, 32};
}

QSize ComboBox::minimumSizeHint() const
{
    return {64, 32};
}

void ComboBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    // The half-pixel inset puts the 1 px antialiased stroke on pixel centres, so it stays sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    ColorRole fill = ColorRole::ControlFill;
    if (!isEnabled()) {
        fill = ColorRole::ControlFillDisabled;
    } else if (_hovered) {
        fill = ColorRole::ControlFillHover;
    }
    // Focus decides the border; a disabled state outranks hover for the fill.
    p.setPen(QPen(theme.color(hasFocus() ? ColorRole::Accent : ColorRole::ControlStroke), 1));
    p.setBrush(theme.color(fill));
    p.drawRoundedRect(box, 4, 4);

    const bool placeholder = !hasSelection();
    const QString text = placeholder ? placeholderText() : currentText();
    const QColor fg = !isEnabled()   ? theme.color(ColorRole::DisabledText)
                      : placeholder ? theme.color(ColorRole::SecondaryText)
                                    : theme.color(ColorRole::Text);
    // Example: at width 112 the text spans x 11 to 75, and the 12 px chevron at width - 28 spans x
    // 84 to 96, inside the 36 px right margin.
    const QRect textRect = rect().adjusted(11, 0, -36, 0);
    p.setPen(fg);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               elidedText(this, fontMetrics(), text, textRect.width()));
    Icon::paint(&p, QRectF(width() - 28, (height() - 12) / 2.0, 12, 12), IconKind::ChevronDown,
                isEnabled() ? theme.color(ColorRole::SecondaryText)
                            : theme.color(ColorRole::DisabledText));
}

void ComboBox::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QComboBox::enterEvent(event);
}

void ComboBox::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QComboBox::leaveEvent(event);
}

} // namespace toolkit
