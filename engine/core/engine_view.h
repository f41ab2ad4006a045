#pragma once

#include <QWidget>

namespace engine {

// The view the application draws into: a plain widget whose children are the application's
// root. It reports every frame it painted, on screen or into an offscreen image.
class EngineView : public QWidget
{
    Q_OBJECT
public:
    explicit EngineView(QWidget *parent = nullptr);

    // Paints the whole view tree now: on screen when shown, else into an offscreen image.
    void renderFrame();

Q_SIGNALS:
    void framePainted();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace engine
