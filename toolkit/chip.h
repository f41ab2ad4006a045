#pragma once

#include "toolkit/icon.h"

#include <QAbstractButton>

#include <optional>

namespace toolkit {

// A rounded chip: a short text with an optional leading icon, for a tag or a filter. A checkable
// chip fills with the accent while checked; a removable one shows a close mark that reports
// removeRequested() (the owner removes the chip).
class Chip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Chip(const QString &text = {}, QWidget *parent = nullptr);

    void setIconKind(std::optional<IconKind> icon);
    void setRemovable(bool removable);
    bool isRemovable() const { return _removable; }
    // The close mark's area, in the chip's coordinates; empty when not removable.
    QRect removeRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::optional<IconKind> _icon;
    bool _removable = false;
    bool _hovered = false;
};

} // namespace toolkit
