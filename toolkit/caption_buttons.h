#pragma once

#include <QWidget>

namespace toolkit {

class Button;

// Minimise, maximise-or-restore and close for a frameless window, 138 by 50. Minimise and
// maximise act on the window at once; close makes a close request (QWidget::close(), which the
// window may refuse in its closeEvent). The signals tell first, for windows managed elsewhere.
class CaptionButtons : public QWidget
{
    Q_OBJECT
public:
    explicit CaptionButtons(QWidget *parent = nullptr);

    // When false, the buttons only emit their signals and leave the window alone.
    void setActsOnWindow(bool acts) { _acts = acts; }

Q_SIGNALS:
    void minimizeRequested();
    void maximizeToggleRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void syncMaximized();

    Button *_minimize;
    Button *_maximize;
    Button *_close;
    QWidget *_watched = nullptr;
    bool _acts = true;
};

} // namespace toolkit
