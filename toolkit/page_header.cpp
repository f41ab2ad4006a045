/*
 * Lays out a page header in one row: a back button that starts hidden, a column with the title and
 * a word-wrapped subtitle, and a row of the caller's action widgets. The title text is always
 * rebuilt from _fullTitle by fitTitle. While eliding is on, an event filter on the title label
 * re-runs fitTitle on each resize, so the cut follows the label's width. The subtitle's colour is
 * reapplied whenever the theme changes.
 */
#include "toolkit/page_header.h"

#include "toolkit/button.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace toolkit {

namespace {

void colorLabel(QLabel *label, ColorRole role)
{
    QPalette pal = label->palette();
    // Only the WindowText role is set, which is the one a QLabel draws its text with.
    pal.setColor(QPalette::WindowText, Theme::instance().color(role));
    label->setPalette(pal);
}

} // namespace

PageHeader::PageHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
    , _back(Button::iconOnly(IconKind::Back, {}, this))
    , _title(new QLabel(title, this))
    , _subtitle(new QLabel(this))
    , _actions(new QHBoxLayout)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _back->hide();
    row->addWidget(_back, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont f = _title->font();
    f.setPixelSize(28);
    f.setWeight(QFont::DemiBold);
    _title->setFont(f);
    _title->setTextInteractionFlags(Qt::NoTextInteraction);
    texts->addWidget(_title);
    _subtitle->hide();
    _subtitle->setWordWrap(true);
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
    _actions->setSpacing(8);
    row->addLayout(_actions);
    connect(_back, &QAbstractButton::clicked, this, &PageHeader::backClicked);
    _fullTitle = title;
    colorLabel(_subtitle, ColorRole::SecondaryText);
    // The palette holds a fixed colour, so it has to be set again on each theme change.
    connect(&Theme::instance(), &Theme::changed, this,
            [this] { colorLabel(_subtitle, ColorRole::SecondaryText); });
}

void PageHeader::setTitle(const QString &title)
{
    _fullTitle = title;
    fitTitle();
}

QString PageHeader::title() const
{
    return _fullTitle;
}

void PageHeader::setTitleElided(bool elided)
{
    if (_elided == elided)
        return;
    _elided = elided;
    // Ignored lets the layout make the label narrower than its text. Preferred lets the title
    // widen the header again.
    _title->setSizePolicy(elided ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                          QSizePolicy::Preferred);
    if (elided)
        _title->installEventFilter(this);
    else
        _title->removeEventFilter(this);
    fitTitle();
}

bool PageHeader::eventFilter(QObject *watched, QEvent *event)
{
    // Each resize of the label cuts the title again to the new width. The event is still passed on
    // afterwards.
    if (watched == _title && event->type() == QEvent::Resize)
        fitTitle();
    return QWidget::eventFilter(watched, event);
}

void PageHeader::fitTitle()
{
    QString shown = _fullTitle;
    if (_elided)
        shown = _title->fontMetrics().elidedText(_fullTitle, Qt::ElideRight, _title->width());
    _title->setText(shown);
    // A tooltip appears only when the title was actually cut, and it then carries the whole title.
    _title->setToolTip(shown == _fullTitle ? QString() : _fullTitle);
}

void PageHeader::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

void PageHeader::setBackButtonVisible(bool visible, const QString &toolTip)
{
    _back->setVisible(visible);
    _back->setToolTip(toolTip);
    _back->setAccessibleName(toolTip);
}

bool PageHeader::isBackButtonVisible() const
{
    // isHidden reflects the setBackButtonVisible state even while the header itself is not shown,
    // which isVisible would not.
    return !_back->isHidden();
}

void PageHeader::addAction(QWidget *action)
{
    if (action) {
        _actions->addWidget(action, 0, Qt::AlignVCenter);
    }
}

void PageHeader::clearActions()
{
    while (QLayoutItem *item = _actions->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hiding the widget right away takes it off screen before deleteLater removes it later
            // in the event loop. Deleting the taken layout item frees only the item, not the
            // widget.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace toolkit
