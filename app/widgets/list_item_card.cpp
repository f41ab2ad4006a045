/*
 * A list card with a fixed icon box on the left, a title row with optional badges, a column of
 * detail lines and a row of actions on the right. The icon is painted from the theme and repainted
 * through a single stored connection whenever the theme changes. The title keeps its full text
 * separately and is re-elided on every title change and resize, using the room left after the
 * icon, the badges and the actions.
 */
#include "widgets/list_item_card.h"

#include "toolkit/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Side of the square icon box; _elide subtracts it when measuring the room for the title.
constexpr int kIconBox = 40;
constexpr int kCardIconSize = 20;

} // namespace

// The inner layouts are created without a parent and become owned once they are added to the row
// in the body.
ListItemCard::ListItemCard(QWidget *parent)
    : toolkit::Card(parent, 12)
    , _icon(new QLabel(this))
    , _title(new QLabel(this))
    , _titleRow(new QHBoxLayout)
    , _details(new QVBoxLayout)
    , _actions(new QHBoxLayout)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    _icon->setFixedSize(kIconBox, kIconBox);
    _icon->setAlignment(Qt::AlignCenter);
    row->addWidget(_icon, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    _title->setObjectName(QStringLiteral("itemTitle"));
    QFont font = _title->font();
    font.setBold(true);
    font.setPixelSize(16);
    _title->setFont(font);
    _title->setMinimumWidth(40);
    _titleRow->setSpacing(8);
    _titleRow->addWidget(_title, 0);
    // The stretch sits after the title, so badges inserted at index 1 land between them. _elide
    // counts only widget items, so the stretch is skipped.
    _titleRow->addStretch(1);
    text->addLayout(_titleRow);
    _details->setSpacing(2);
    text->addLayout(_details);
    row->addLayout(text, 1);

    _actions->setSpacing(4);
    row->addLayout(_actions);
    contentLayout()->addLayout(row);
}

void ListItemCard::setIcon(toolkit::IconKind icon, const QColor &color, bool tinted)
{
    _paintIcon(icon, color, tinted);
    // Again in the colours of a theme chosen later; the connection ends with the card.
    disconnect(_iconRepaint);
    _iconRepaint = connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
                           [this, icon, color, tinted] { _paintIcon(icon, color, tinted); });
}

void ListItemCard::_paintIcon(toolkit::IconKind icon, const QColor &lightColor, bool tinted)
{
    const toolkit::Theme &theme = toolkit::Theme::instance();
    const QColor color = theme.onSurface(lightColor);
    const QColor iconColor = tinted ? color : theme.color(toolkit::ColorRole::SecondaryText);
    _icon->setPixmap(toolkit::Icon::pixmap(icon, kCardIconSize, iconColor, devicePixelRatioF()));
    // An alpha of 26 out of 255 is about 10 % opacity.
    const QColor fill = tinted ? QColor(color.red(), color.green(), color.blue(), 26)
                               : theme.color(toolkit::ColorRole::ControlFill);
    const QColor border = tinted ? color : theme.color(toolkit::ColorRole::ControlStroke);
    _icon->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2;"
                                        " border-radius: 6px; }")
                             .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
}

void ListItemCard::setTitle(const QString &title, const QColor &color)
{
    _fullTitle = title;
    // Without a colour of its own the title takes the theme's text colour, live.
    QPalette palette; // nothing of its own: inherits
    if (color.isValid())
        palette.setColor(QPalette::WindowText, toolkit::Theme::instance().onSurface(color));
    _title->setPalette(palette);
    _title->setToolTip(title);
    _elide();
}

void ListItemCard::addTitleBadge(QWidget *badge)
{
    badge->setParent(this);
    // Each badge is inserted directly after the title, so a later badge comes before earlier ones.
    _titleRow->insertWidget(1, badge, 0, Qt::AlignVCenter);
}

QLabel *ListItemCard::addDetailLine(const QString &text, const QString &objectName)
{
    if (text.isEmpty())
        return nullptr;
    auto *line = new QLabel(this);
    line->setObjectName(objectName);
    line->setWordWrap(true);
    // The theme's secondary text colour (its placeholder role), live.
    line->setForegroundRole(QPalette::PlaceholderText);
    // At most two lines: the height of two, the rest cut by the ellipsis below.
    const QFontMetrics metrics(line->font());
    // For a line spacing of 17 this gives 36 pixels: two lines plus 2 pixels.
    line->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
    line->setText(text);
    line->setToolTip(text);
    _details->addWidget(line);
    return line;
}

void ListItemCard::addAction(QWidget *action)
{
    action->setParent(this);
    _actions->addWidget(action, 0, Qt::AlignVCenter);
}

void ListItemCard::resizeEvent(QResizeEvent *event)
{
    toolkit::Card::resizeEvent(event);
    // The available title width depends on the card width, so it is re-elided on each resize.
    _elide();
}

void ListItemCard::_elide()
{
    // The room the title may take: the card less the icon, the badges, the actions and spacing.
    int room = width() - kIconBox - 12 * 3 - 24;
    for (int i = 1; i < _titleRow->count(); ++i) {
        if (QWidget *widget = _titleRow->itemAt(i)->widget())
            room -= widget->sizeHint().width() + _titleRow->spacing();
    }
    room -= _actions->sizeHint().width();
    const QFontMetrics metrics(_title->font());
    if (metrics.horizontalAdvance(_fullTitle) <= room)
        _title->setText(_fullTitle);
    else
        _title->setText(metrics.elidedText(_fullTitle, Qt::ElideRight, std::max(40, room)));
}
