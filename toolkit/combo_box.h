#pragma once

#include <QComboBox>
#include <QVariant>

namespace toolkit {

// One entry of a ComboBox. An invalid value is an entry without value (e.g. "none").
struct ComboItem {
    QVariant value;
    QString text;
};

// A Fluent combo box over value/text items. Nothing selected shows the placeholder. Long texts
// are cut with an ellipsis instead of widening the box. As in Fluent, a closed box changes only
// by a click or the keyboard: the mouse wheel over it scrolls the page around it (the open
// list scrolls as usual), and the wheel never gives it the focus.
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);

    // Replaces the items live. The selection stays on the same value when an item still has it;
    // otherwise nothing is selected. Emits no valueSelected().
    void setItems(const QList<ComboItem> &items);
    QList<ComboItem> items() const;

    // Selects the first item whose value equals value (an invalid value selects the entry
    // without value, if any); no such item clears the selection.
    void setValue(const QVariant &value);
    // The selected item's value; invalid when nothing or the entry without value is selected.
    QVariant value() const;
    bool hasSelection() const { return currentIndex() >= 0; }
    void clearSelection() { setCurrentIndex(-1); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Only when the user picks an item.
    void valueSelected(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool _hovered = false;
};

} // namespace toolkit
