/*
 * Builds the dashboard of one template: a header row with the layout's preview image and the
 * template name, then a TemplateGrid of four hover cards. sectionCard builds each card from the
 * parallel tables kSections and kSectionIcons. A card click calls openSection with its index;
 * sectionLocation turns the template id and the section's route suffix into a location, and the
 * router goes there with both maps attached.
 */
#include "screens/templates/template_screen.h"

#include "screens/templates/hover_card.h"
#include "screens/templates/template_display.h"
#include "screens/templates/template_grid.h"
#include "toolkit/icon.h"
#include "toolkit/page_header.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "toolkit/url_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// The order fixes each card's index, its object name "section<k>" and its route: for a template id
// of abc, index 1 gives "/templates/abc/settings". QT_TRANSLATE_NOOP tags two titles for
// translation, but sectionCard shows every title as plain Latin-1 text.
const TemplateScreen::Section TemplateScreen::kSections[4] = {
    {QT_TRANSLATE_NOOP("Kivora", "Members"), "View and manage pass holders", "/members"},
    {"Template Settings", "Customize template appearance and behavior", "/settings"},
    {"Analytics", "View usage statistics and reports", "/analytics"},
    {QT_TRANSLATE_NOOP("Kivora", "Campaigns"), "Create and manage marketing campaigns",
     "/campaigns"},
};

namespace {

// Kept parallel to kSections. Both hold four entries, which the constructor's loop and the range
// check in sectionLocation rely on.
const toolkit::IconKind kSectionIcons[4] = {toolkit::IconKind::People, toolkit::IconKind::Settings,
                                            toolkit::IconKind::Chart, toolkit::IconKind::Megaphone};

// One section of the dashboard: its icon, title and description (English in both languages).
HoverCard *sectionCard(int index, QWidget *parent)
{
    // index is not checked here, so callers must pass 0 to 3.
    auto *card = new HoverCard(parent);
    card->setObjectName(QStringLiteral("section%1").arg(index));
    auto *icon = new QLabel(card);
    icon->setPixmap(toolkit::Icon::colored(kSectionIcons[index], toolkit::Theme::instance().color(
                                                                     toolkit::ColorRole::Accent))
                        .pixmap(32, 32));
    card->contentLayout()->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    // The stretches above and below the labels centre the title and description vertically beside
    // the icon.
    texts->addStretch(1);
    auto *title = new QLabel(QString::fromLatin1(TemplateScreen::kSections[index].title), card);
    QFont titleFont = title->font();
    // Enlarges the title by 2 points, or by 3 pixels when the font is pixel-sized; for example, 12
    // pt becomes 14 pt.
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    else
        titleFont.setPixelSize(titleFont.pixelSize() + 3);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    texts->addWidget(title);
    auto *description =
        new QLabel(QString::fromLatin1(TemplateScreen::kSections[index].description), card);
    description->setWordWrap(true);
    texts->addWidget(description);
    texts->addStretch(1);
    card->contentLayout()->addLayout(texts, 1);
    return card;
}

} // namespace

TemplateScreen::TemplateScreen(const QVariantMap &templateMap, const QVariantMap &passTemplate,
                               QWidget *parent)
    : QWidget(parent)
    , _template(templateMap)
    , _passTemplate(passTemplate)
    , _header(new toolkit::PageHeader(QString(), this))
    , _image(new toolkit::UrlImage(this))
    , _grid(new TemplateGrid(TemplateGrid::Kind::Dashboard))
{
    setObjectName(QStringLiteral("TemplateScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);

    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(12);
    _image->setObjectName(QStringLiteral("templateImage"));
    _image->setFixedSize(80, 30);
    _image->setFit(toolkit::UrlImage::Fit::Contain);
    _image->setCornerRadius(0);
    _image->setPlaceholderIcon(toolkit::IconKind::Error);
    // StrictMode makes a malformed address give an invalid QUrl instead of a repaired one.
    _image->setUrl(QUrl(TemplateDisplay::previewAddressOfLayout(passTemplate), QUrl::StrictMode));
    headerRow->addWidget(_image, 0, Qt::AlignVCenter);
    const QVariant name = templateMap.value(QStringLiteral("name"));
    // A missing or null name leaves the title empty; any other value is shown through toString.
    _header->setTitle(name.isValid() && !name.isNull() ? name.toString() : QString());
    headerRow->addWidget(_header, 1);
    column->addLayout(headerRow);

    for (int i = 0; i < 4; ++i) {
        HoverCard *card = sectionCard(i, _grid);
        // i is captured by value, so each card opens its own section.
        connect(card, &HoverCard::clicked, this, [this, i] { openSection(i); });
        _grid->addCard(card);
    }
    // The scroll area takes the grid and gets the column's remaining height through stretch 1.
    column->addWidget(_grid->inScrollArea(this), 1);
}

QString TemplateScreen::sectionLocation(int index) const
{
    const std::optional<QString> id = TemplateDisplay::templateId(_template);
    // When templateId yields no id, or the index is outside 0..3, the result is an empty string
    // instead of a partial route.
    if (!id || index < 0 || index >= 4)
        return {};
    return QStringLiteral("/templates/") + *id + QString::fromLatin1(kSections[index].routeSuffix);
}

void TemplateScreen::openSection(int index)
{
    const QString location = sectionLocation(index);
    toolkit::Router *router = toolkit::Router::of(this);
    // Nothing happens without a location or without a router above this screen.
    if (location.isEmpty() || !router)
        return;
    // Both maps travel as extras under "template" and "passTemplate", so the section page receives
    // them with the route.
    QVariantMap extra;
    extra.insert(QStringLiteral("template"), _template);
    extra.insert(QStringLiteral("passTemplate"), _passTemplate);
    router->go(location, extra);
}
