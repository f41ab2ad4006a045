/*
 * Builds the small widgets that fill row-table cells and the pages around them, each newly made
 * for the caller's layout or table to take. Every coloured text goes through colouredLabel, which
 * repaints its label whenever the theme changes, so status, marked and coloured cells follow light
 * and dark switches without the table being rebuilt.
 */
#include "widgets/table_cells.h"

#include "toolkit/icon.h"
#include "toolkit/progress_ring.h"
#include "toolkit/row_table.h"
#include "toolkit/status_dot.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel *colouredLabel(const QString &text, const QColor &color)
{
    QLabel *label = toolkit::RowTable::textCell(text);
    // The colour as the theme in use shows it (the same in light, readable on dark).
    auto paint = [label, color] {
        const QColor shown = toolkit::Theme::instance().onSurface(color);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, shown);
        label->setPalette(palette);
        // The style sheet repeats the colour so it holds even where style sheets, not the palette,
        // decide the text colour.
        label->setStyleSheet(QStringLiteral("color: %1;").arg(shown.name()));
    };
    // Painted once now, because Theme::changed fires only on later switches.
    paint();
    // The label is the connection's context, so the connection goes with the label and the lambda
    // never touches a deleted widget.
    QObject::connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, label, paint);
    return label;
}

} // namespace

QWidget *TableCells::status(const QColor &dotColor, const QString &text,
                            std::optional<QColor> textColor)
{
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The dot gets no text of its own; the words come from the label beside it.
    row->addWidget(new toolkit::StatusDot(dotColor, QString()));
    // Stretch factor 1 gives the text all the spare width and keeps the dot at its own size on the
    // left.
    row->addWidget(textColor ? colouredLabel(text, *textColor) : toolkit::RowTable::textCell(text),
                   1);
    return cell;
}

QWidget *TableCells::marked(const QString &mark, const QString &text, const QColor &color)
{
    // For example, mark "✓" and text "Paid" give "✓ Paid" in one colour.
    return colouredLabel(mark + QLatin1Char(' ') + text, color);
}

QWidget *TableCells::coloured(const QString &text, const QColor &color)
{
    return colouredLabel(text, color);
}

QWidget *TableCells::chevron()
{
    auto *label = new QLabel;
    label->setPixmap(
        toolkit::Icon::pixmap(toolkit::IconKind::ChevronRight, 16,
                              toolkit::Theme::instance().color(toolkit::ColorRole::SecondaryText)));
    return label;
}

QLabel *TableCells::boldLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QWidget *TableCells::loadingPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new toolkit::ProgressRing(32, page), 0, Qt::AlignCenter);
    return page;
}

QScrollArea *TableCells::scrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    // Lets the content stretch to the area's width instead of keeping its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // Neither the viewport nor the content fills its background, so whatever lies behind the
    // scroll area shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}
