/*
 * Builds each section of the gallery as a parentless widget filled with sample controls. Most
 * sections start from section(), a Card whose content layout gets a bold 16 px heading, and add
 * rows from row(), spacing-8 horizontal layouts appended to that content layout; each row ends in
 * a stretch so its controls pack to the left. pageSection and tableSection return a PageHeader and
 * a RowTable, not cards, and emptyStateSection returns a Card without a heading. Builders share no
 * state; each call makes fresh widgets that the caller must place or delete.
 */
#include "toolkit/gallery/gallery_sections.h"

#include "toolkit/avatar.h"
#include "toolkit/badge.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/check_box.h"
#include "toolkit/chip.h"
#include "toolkit/combo_box.h"
#include "toolkit/date_picker.h"
#include "toolkit/empty_state.h"
#include "toolkit/info_bar.h"
#include "toolkit/line_chart.h"
#include "toolkit/page_header.h"
#include "toolkit/progress_ring.h"
#include "toolkit/radio_button.h"
#include "toolkit/reorderable_list.h"
#include "toolkit/responsive_grid_layout.h"
#include "toolkit/row_table.h"
#include "toolkit/segmented_tabs.h"
#include "toolkit/status_dot.h"
#include "toolkit/text_box.h"
#include "toolkit/toggle_switch.h"
#include "toolkit/url_image.h"

#include <QBuffer>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace toolkit::gallery {

namespace {

// The card and its heading are created without parents; addWidget reparents the label into the
// card, and the caller takes the card.
Card *section(const QString &title)
{
    auto *card = new Card;
    auto *label = new QLabel(title);
    QFont f = label->font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    card->contentLayout()->addWidget(label);
    return card;
}

// Rows stack in call order beneath the heading and any earlier rows, since each is appended to the
// content layout.
QHBoxLayout *row(Card *card)
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(8);
    card->contentLayout()->addLayout(layout);
    return layout;
}

} // namespace

QWidget *buttonsSection()
{
    Card *card = section("Buttons");
    QHBoxLayout *first = row(card);
    first->addWidget(new Button("Standard"));
    first->addWidget(new Button(ButtonStyle::Accent, "Accent"));
    auto *green = new Button(ButtonStyle::Filled, "Filled");
    // StatusColor values are QRgb, so fromRgba keeps their alpha.
    green->setFillColor(QColor::fromRgba(StatusColor::Success));
    first->addWidget(green);
    first->addWidget(new Button(ButtonStyle::Destructive, "Delete"));
    first->addWidget(new Button(ButtonStyle::Link, "Link"));
    first->addStretch();
    QHBoxLayout *second = row(card);
    auto *withIcon = new Button(ButtonStyle::Accent, "Add");
    withIcon->setIconKind(IconKind::Add);
    second->addWidget(withIcon);
    auto *menu = new Button("Options");
    menu->setTrailingIconKind(IconKind::ChevronDown);
    second->addWidget(menu);
    second->addWidget(Button::iconOnly(IconKind::Edit, "Edit"));
    second->addWidget(Button::iconOnly(IconKind::Delete, "Delete"));
    auto *busy = new Button(ButtonStyle::Accent, "Save");
    busy->setBusy(true, "Saving");
    second->addWidget(busy);
    auto *disabled = new Button("Disabled");
    disabled->setEnabled(false);
    second->addWidget(disabled);
    second->addStretch();
    // Added to the content layout directly rather than to a row, so no row stretch packs it to the
    // left.
    card->contentLayout()->addWidget(new Button(ButtonStyle::LoadMore, "Load more"));
    return card;
}

QWidget *progressSection()
{
    Card *card = section("Progress and images");
    QHBoxLayout *line = row(card);
    // Rings at four diameters with no value set, then three rings of diameter 32 with values set.
    for (int d : {16, 24, 32, 40}) {
        line->addWidget(new ProgressRing(d));
    }
    for (double v : {0.25, 0.6, 1.0}) {
        auto *ring = new ProgressRing(32);
        ring->setValue(v);
        line->addWidget(ring);
    }
    line->addStretch();
    QHBoxLayout *people = row(card);
    auto *avatar = new Avatar("KD");
    people->addWidget(avatar);
    people->addWidget(new QLabel("Avatar with initials"));
    people->addStretch();
    // Images in a responsive grid: loaded (from a data URL, so no network is needed), failed and
    // empty.
    QImage picture(160, 100, QImage::Format_RGB32);
    // The painter is ended before the image is encoded as PNG into the in-memory png array through
    // a write-only QBuffer.
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 160, 100);
    sky.setColorAt(0, QColor(0xFFF7630C));
    sky.setColorAt(1, QColor(0xFF6B2FA0));
    painter.fillRect(picture.rect(), sky);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // One URL per case named above, in the same order; each gets its own UrlImage in the grid.
    const QUrl urls[] = {
        QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())),
        QUrl(QStringLiteral("data:image/png;base64,bm90IGFuIGltYWdl")),
        QUrl(),
    };
    auto *images = new QWidget;
    auto *grid = new ResponsiveGridLayout(images, 80, 8);
    for (const QUrl &url : urls) {
        auto *image = new UrlImage;
        // Only the height is fixed; widths are left to the grid layout.
        image->setFixedHeight(72);
        image->setUrl(url);
        grid->addWidget(image);
    }
    card->contentLayout()->addWidget(images);
    return card;
}

QWidget *infoBarSection()
{
    Card *card = section("Info bars");
    const struct {
        InfoSeverity severity;
        const char *title;
        const char *message;
    } bars[] = {
        {InfoSeverity::Info, "Information", "Something worth knowing happened."},
        {InfoSeverity::Warning, "Warning", "Check this before you continue."},
        {InfoSeverity::Error, "Error", "The action could not be completed."},
        {InfoSeverity::Success, "Success", "The changes were saved."},
    };
    for (const auto &b : bars) {
        auto *bar = new InfoBar(b.severity, b.title, b.message);
        // Every bar except the Info one is made closable.
        bar->setClosable(b.severity != InfoSeverity::Info);
        card->contentLayout()->addWidget(bar);
    }
    return card;
}

QWidget *inputsSection()
{
    Card *card = section("Inputs");
    auto *name = new TextBox;
    name->setPlaceholderText("Name");
    card->contentLayout()->addWidget(name);
    auto *invalid = new TextBox;
    // Starts with text and error text already set, alongside a leading mail icon.
    invalid->setText("not-an-address");
    invalid->setLeadingIcon(IconKind::Mail);
    invalid->setErrorText("Enter a valid e-mail address");
    card->contentLayout()->addWidget(invalid);
    auto *notes = new TextBox;
    notes->setMultiLine(3, 5);
    notes->setPlaceholderText("Notes");
    card->contentLayout()->addWidget(notes);
    QHBoxLayout *pickers = row(card);
    auto *combo = new ComboBox;
    combo->setPlaceholderText("Choose a plan");
    // The first item's value is empty ({}), beside integer values 1 and 2; the long third label is
    // shown in a box at least 200 px wide.
    combo->setItems({{{}, "No plan"}, {1, "Monthly"}, {2, "A plan with a rather long name"}});
    combo->setMinimumWidth(200);
    pickers->addWidget(combo);
    pickers->addStretch();
    pickers = row(card);
    // Left without a date, so it shows its placeholder.
    auto *date = new DatePicker;
    date->setPlaceholderText("Pick a date");
    pickers->addWidget(date);
    auto *set = new DatePicker;
    // QDate format: day without a leading zero, abbreviated month name, four-digit year.
    set->setDisplayFormat("d MMM yyyy");
    set->setDate(QDate(2025, 3, 14));
    pickers->addWidget(set);
    pickers->addStretch();
    return card;
}

QWidget *choicesSection()
{
    Card *card = section("Choices");
    QHBoxLayout *toggles = row(card);
    auto *on = new ToggleSwitch("On");
    on->setChecked(true);
    toggles->addWidget(on);
    toggles->addWidget(new ToggleSwitch("Off"));
    auto *off = new ToggleSwitch("Disabled");
    off->setEnabled(false);
    toggles->addWidget(off);
    toggles->addStretch();
    QHBoxLayout *checks = row(card);
    auto *checked = new CheckBox("Checked");
    checked->setChecked(true);
    checks->addWidget(checked);
    checks->addWidget(new CheckBox("Unchecked"));
    auto *partly = new CheckBox("Partly");
    partly->setTristate(true);
    partly->setCheckState(Qt::PartiallyChecked);
    checks->addWidget(partly);
    checks->addStretch();
    auto *radios = new QWidget;
    auto *radioRow = new QHBoxLayout(radios);
    radioRow->setContentsMargins(0, 0, 0, 0);
    for (const char *text : {"Day", "Week", "Month"}) {
        auto *radio = new RadioButton(text);
        // Only the middle option, Week, starts checked.
        radio->setChecked(QLatin1String(text) == QLatin1String("Week"));
        radioRow->addWidget(radio);
    }
    radioRow->addStretch();
    card->contentLayout()->addWidget(radios);
    auto *tabs = new SegmentedTabs({"Overview", "Entries", "Billing"});
    // Index 1 selects the second tab, Entries.
    tabs->setCurrentIndex(1);
    card->contentLayout()->addWidget(tabs);
    return card;
}

QWidget *tagsSection()
{
    Card *card = section("Badges, chips, status and a reorderable list");
    QHBoxLayout *badges = row(card);
    badges->addWidget(new Badge("3"));
    badges->addWidget(new Badge("Active", QColor::fromRgba(StatusColor::Success)));
    badges->addWidget(new Badge("Expired", QColor::fromRgba(StatusColor::Error)));
    auto *tinted = new Badge("Frozen", QColor::fromRgba(StatusColor::Warning));
    tinted->setTinted(true);
    badges->addWidget(tinted);
    badges->addStretch();
    QHBoxLayout *chips = row(card);
    auto *tag = new Chip("Gym");
    tag->setIconKind(IconKind::Tag);
    chips->addWidget(tag);
    auto *filter = new Chip("Selected");
    // A chip made checkable and checked, beside a plain tag chip with an icon and a removable one.
    filter->setCheckable(true);
    filter->setChecked(true);
    chips->addWidget(filter);
    auto *removable = new Chip("Removable");
    removable->setRemovable(true);
    chips->addWidget(removable);
    chips->addStretch();
    QHBoxLayout *dots = row(card);
    dots->addWidget(new StatusDot(QColor::fromRgba(StatusColor::Success), "Online"));
    dots->addWidget(new StatusDot(QColor::fromRgba(StatusColor::Warning), "Paused"));
    dots->addWidget(new StatusDot(QColor::fromRgba(StatusColor::Error), "Offline"));
    dots->addStretch();
    auto *list = new ReorderableList;
    list->setEntries({{1, "First entry"}, {2, "Second entry"}, {3, "Third entry"}});
    // setCurrentRow(1) marks the second entry.
    list->setCurrentRow(1);
    // Fixed to 3 × 40 + 8 = 128 px, a height sized from the three entries.
    list->setFixedHeight(3 * 40 + 8);
    card->contentLayout()->addWidget(list);
    return card;
}

QWidget *pageSection()
{
    // Returns a PageHeader rather than a Card; its actions are added in order, the Refresh icon
    // button first, then Add.
    auto *header = new PageHeader("Page title");
    header->setSubtitle("A secondary line under the title");
    header->setBackButtonVisible(true, "Back");
    auto *add = new Button(ButtonStyle::Accent, "Add");
    add->setIconKind(IconKind::Add);
    header->addAction(Button::iconOnly(IconKind::Refresh, "Refresh"));
    header->addAction(add);
    return header;
}

QWidget *tableSection()
{
    // Four columns, one per cell each row adds below; the last has no heading and right,
    // vertically centred alignment for the More button.
    auto *table = new RowTable({{"Name", 3},
                                {"Plan", 2},
                                {"Status", 0, 110},
                                {"", 0, 40, Qt::AlignRight | Qt::AlignVCenter}});
    table->setRowsClickable(true);
    const struct {
        const char *name;
        const char *plan;
        const char *status;
        QRgb color;
    } rows[] = {
        {"Ana Horvat", "Monthly", "Active", StatusColor::Success},
        {"Marko Kovač", "Ten visits", "Frozen", StatusColor::Warning},
        {"A member whose name is far too long for its column", "Yearly", "Expired",
         StatusColor::Error},
    };
    for (const auto &r : rows) {
        // Cell order has to match the column order above: name, plan, status dot, more button.
        table->addRow({RowTable::textCell(r.name), RowTable::textCell(r.plan, true),
                       new StatusDot(QColor::fromRgba(r.color), r.status),
                       Button::iconOnly(IconKind::More, "More")});
    }
    return table;
}

QWidget *emptyStateSection()
{
    // A bare Card with no section heading; the EmptyState's action is the Add item button.
    auto *card = new Card;
    auto *empty =
        new EmptyState(IconKind::People, "Nothing here yet", "Items you add will be listed here.");
    auto *add = new Button(ButtonStyle::Accent, "Add item");
    add->setIconKind(IconKind::Add);
    empty->setAction(add);
    card->contentLayout()->addWidget(empty);
    return card;
}

QWidget *chartSection()
{
    Card *card = section("Line chart");
    auto *chart = new LineChart;
    // Values are shown with no decimals: 24.6 would read 25.
    chart->setValueFormatter([](double v) { return QString::number(v, 'f', 0); });
    const int values[] = {12, 18, 9, 24, 31, 27, 35, 22, 40, 38, 29, 44};
    QList<ChartPoint> points;
    // Twelve points labelled 1 to 12, each taking its value from the array converted to double.
    for (int i = 0; i < 12; ++i) {
        points.append({QString::number(i + 1), double(values[i])});
    }
    chart->setPoints(points);
    // Keeps the chart at least 200 px tall inside the card.
    chart->setMinimumHeight(200);
    card->contentLayout()->addWidget(chart);
    return card;
}

} // namespace toolkit::gallery
