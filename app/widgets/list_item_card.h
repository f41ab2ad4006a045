#pragma once

#include "toolkit/card.h"
#include "toolkit/icon.h"

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// One row of an administration list (plans, locations): a card with a 40 by 40 icon box, a
// title line that may end in a badge, up to a few detail lines below it, and icon buttons at
// the end. Long titles end in an ellipsis; detail lines wrap to at most two lines.
class ListItemCard : public toolkit::Card
{
    Q_OBJECT
public:
    explicit ListItemCard(QWidget *parent = nullptr);

    // tinted: the colour at 10 % opacity with a border of it and a coloured icon; otherwise the
    // theme's plain box and a secondary icon (color ignored).
    void setIcon(toolkit::IconKind icon, const QColor &color, bool tinted);
    void setTitle(const QString &title, const QColor &color = QColor());
    QString title() const { return _fullTitle; }
    QLabel *titleLabel() const { return _title; }
    // The card takes ownership; the badge goes right after the title.
    void addTitleBadge(QWidget *badge);
    // A secondary text line; empty texts add nothing. Gives the label (null when empty).
    QLabel *addDetailLine(const QString &text, const QString &objectName);
    // The card takes ownership; actions go left to right.
    void addAction(QWidget *action);
    QHBoxLayout *actionRow() const { return _actions; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _paintIcon(toolkit::IconKind icon, const QColor &lightColor, bool tinted);

    void _elide();

    QLabel *_icon;
    QMetaObject::Connection _iconRepaint;
    QLabel *_title;
    QHBoxLayout *_titleRow;
    QVBoxLayout *_details;
    QHBoxLayout *_actions;
    QString _fullTitle;
};
