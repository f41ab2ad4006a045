#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace toolkit {

// A Fluent progress ring: indeterminate (a spinning arc) or determinate (an arc from the top,
// clockwise, over a faint track). Diameter 16 to 40 pixels; the stroke scales with it. The
// animation runs only while the ring is visible.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 32, QWidget *parent = nullptr);

    int diameter() const { return _diameter; }
    // Clamped to 16..40.
    void setDiameter(int diameter);

    // nullopt: indeterminate. Otherwise a fraction, clamped to 0..1.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }

    // An explicit colour (e.g. on a filled button); invalid follows the theme's accent.
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    int _diameter;
    std::optional<double> _value;
    QColor _color;
    QVariantAnimation *_spin;
    double _phase = 0;
};

} // namespace toolkit
