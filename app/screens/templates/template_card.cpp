/*
 * Builds one template card on top of HoverCard: the preview or a placeholder icon, then a column
 * with the name row and, on the templates screen, the creation date, then an edit button or a
 * hidden check mark. The full name is kept apart from the label and elided to two lines again on
 * every resize and language change. setMarked drives the highlight, the badge or check mark and
 * the name colour through _restyleName, which also reruns on theme changes.
 */
#include "screens/templates/template_card.h"

#include "screens/templates/template_display.h"
#include "toolkit/badge.h"
#include "toolkit/button.h"
#include "toolkit/icon.h"
#include "toolkit/theme.h"
#include "toolkit/url_image.h"
#include "utils/date_formatter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The text cut to at most two lines of the given width, the second ending in an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    // A non-positive width, as before the label is laid out, leaves the text whole.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (!second.isValid()) {
        layout.endLayout();
        return text;
    }
    second.setLineWidth(width);
    const int secondStart = second.textStart();
    layout.endLayout();
    // If the second line reaches the end of the text, two lines hold everything. Otherwise the
    // first line is kept and the rest is squeezed into one elided line; a name needing three
    // lines, for example, keeps line one and ends line two with an ellipsis.
    if (secondStart + second.textLength() >= text.size())
        return text;
    const QFontMetrics metrics(font);
    return text.left(secondStart) +
           metrics.elidedText(text.mid(secondStart), Qt::ElideRight, width);
}

// The font `delta` points larger (smaller when negative), in the unit the font is set in.
QFont resized(QFont font, int delta)
{
    // Pixel fonts convert points to pixels by 4 / 3 with integer division: delta -1 gives -1 px
    // and -2 gives -2 px. Either size stays at least 1.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() + delta));
    else
        font.setPixelSize(std::max(1, font.pixelSize() + delta * 4 / 3));
    return font;
}

} // namespace

TemplateCard::TemplateCard(const QVariantMap &templateMap, Kind kind, bool compact,
                           QWidget *parent)
    : HoverCard(parent)
    , _template(templateMap)
    , _kind(kind)
    , _preview(new toolkit::UrlImage(this))
    , _name(new QLabel(this))
{
    // Only the templates screen shrinks the box to 32 when compact; picker cards keep 40.
    const int box = kind == Kind::Templates && compact ? 32 : 40;
    const QString address = TemplateDisplay::previewAddress(templateMap);
    _preview->setFixedSize(box, box);
    _preview->setFit(toolkit::UrlImage::Fit::Contain);
    _preview->setCornerRadius(4);
    _preview->setRingDiameter(20);
    if (address.isEmpty()) {
        // No preview address: the placeholder icon at 60 % of the box.
        _preview->hide();
        _placeholder = new QLabel(this);
        _placeholder->setFixedSize(box, box);
        _placeholder->setAlignment(Qt::AlignCenter);
        // The placeholder icon side is 24 for a 40 box and 19 for a 32 box.
        const int side = box * 6 / 10;
        _placeholder->setPixmap(toolkit::Icon::themed(toolkit::IconKind::Image,
                                                      toolkit::ColorRole::TertiaryText)
                                    .pixmap(side, side));
        contentLayout()->addWidget(_placeholder, 0, Qt::AlignVCenter);
    } else {
        contentLayout()->addWidget(_preview, 0, Qt::AlignVCenter);
    }
    _preview->setUrl(QUrl(address, QUrl::StrictMode));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    _fullName = TemplateDisplay::displayName(templateMap, this);
    _name->setWordWrap(true);
    // An ignored horizontal policy keeps a long name from widening the card; the label takes the
    // width the layout gives it, and _elideName then fits the text to that width.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont nameFont = resized(_name->font(), compact ? -1 : 0);
    nameFont.setWeight(QFont::DemiBold);
    _name->setFont(nameFont);
    nameRow->addWidget(_name, 1);
    if (kind == Kind::Templates) {
        _badge = new toolkit::Badge(QStringLiteral("DEFAULT"), {}, this);
        _badge->hide();
        nameRow->addWidget(_badge, 0, Qt::AlignTop);
    }
    // The stretches above and below centre the text block vertically.
    texts->addStretch(1);
    texts->addLayout(nameRow);
    if (kind == Kind::Templates) {
        _created = new QLabel(
            DateFormatter::formatDateOnly(templateMap.value(QStringLiteral("created")), this),
            this);
        _created->setFont(resized(_created->font(), compact ? -2 : -1));
        texts->addWidget(_created);
    }
    texts->addStretch(1);
    contentLayout()->addLayout(texts, 1);

    if (kind == Kind::Templates) {
        _edit = new toolkit::Button(toolkit::ButtonStyle::Subtle, QString(), this);
        _edit->setObjectName(QStringLiteral("editTemplateButton"));
        _edit->setIconKind(toolkit::IconKind::Edit);
        contentLayout()->addWidget(_edit, 0, Qt::AlignVCenter);
        // The button takes its own mouse press, so HoverCard never sees it and a click on the
        // button does not emit the card's clicked.
        connect(_edit, &QAbstractButton::clicked, this, &TemplateCard::editClicked);
    } else {
        _check = new QLabel(this);
        _check->setFixedSize(20, 20);
        _check->hide();
        contentLayout()->addWidget(_check, 0, Qt::AlignVCenter);
    }
    _restyleName();
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
            &TemplateCard::_restyleName);
}

void TemplateCard::setMarked(bool marked)
{
    // _restyleName runs after setHighlighted because the name colour depends on the highlight.
    setHighlighted(marked);
    if (_badge)
        _badge->setVisible(marked);
    if (_check)
        _check->setVisible(marked);
    _restyleName();
}

QString TemplateCard::createdText() const
{
    return _created ? _created->text() : QString();
}

void TemplateCard::_restyleName()
{
    const toolkit::Theme &theme = toolkit::Theme::instance();
    const QColor accent = theme.color(toolkit::ColorRole::Accent);
    QPalette palette = _name->palette();
    palette.setColor(QPalette::WindowText,
                     isHighlighted() ? accent : theme.color(toolkit::ColorRole::Text));
    _name->setPalette(palette);
    if (_created) {
        QPalette secondary = _created->palette();
        secondary.setColor(QPalette::WindowText, theme.color(toolkit::ColorRole::SecondaryText));
        _created->setPalette(secondary);
    }
    if (_check)
        _check->setPixmap(toolkit::Icon::colored(toolkit::IconKind::Checkmark, accent).pixmap(20));
}

void TemplateCard::_elideName()
{
    // Elides from _fullName rather than the label's text, so widening the card brings back text
    // cut earlier.
    _name->setText(twoLines(_fullName, _name->font(), _name->width()));
}

void TemplateCard::resizeEvent(QResizeEvent *event)
{
    HoverCard::resizeEvent(event);
    _elideName();
}

void TemplateCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // A missing name falls back to a translated text, so both the name and the date are
        // rebuilt in the new language.
        _fullName = TemplateDisplay::displayName(_template, this);
        _elideName();
        if (_created)
            _created->setText(
                DateFormatter::formatDateOnly(_template.value(QStringLiteral("created")), this));
    }
    HoverCard::changeEvent(event);
}
