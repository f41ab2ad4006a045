#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QLabel;
class QScrollArea;
class QWidget;

// Cells of the administration screens' row tables, and the pages around them. The table (or the
// layout the page goes into) takes ownership of what they make.
class TableCells
{
public:
    // A coloured dot before a text; the text in textColor when given, else in the theme's.
    static QWidget *status(const QColor &dotColor, const QString &text,
                           std::optional<QColor> textColor = std::nullopt);
    // A text with a leading icon-like mark ("✓", "✕") in one colour.
    static QWidget *marked(const QString &mark, const QString &text, const QColor &color);
    // A coloured text, elided to its column.
    static QWidget *coloured(const QString &text, const QColor &color);
    // The chevron of a row that opens a page.
    static QWidget *chevron();

    // An empty label in the bold form of its font, for a field's or a section's title.
    static QLabel *boldLabel(QWidget *parent = nullptr);

    // A page showing only a centred progress ring.
    static QWidget *loadingPage();
    // A frameless scroll area over `content` that lets the card behind it show through.
    static QScrollArea *scrollArea(QWidget *content);
};
