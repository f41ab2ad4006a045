#pragma once

#include <QWidget>

namespace toolkit {
class Button;
class InfoBar;
} // namespace toolkit

// What a list page shows when its load failed: an error info bar (no close button) centred on
// the page, with a "Retry" button below it. The owner sets the texts and connects the button.
class LoadErrorPage : public QWidget
{
    Q_OBJECT
public:
    explicit LoadErrorPage(QWidget *parent = nullptr);

    // A page with only a centred progress ring: what such a page shows while it loads. The
    // page has no owner but parent.
    static QWidget *ringPage(QWidget *parent);

    toolkit::InfoBar *bar() const { return _bar; }
    toolkit::Button *retryButton() const { return _retry; }

private:
    toolkit::InfoBar *_bar;
    toolkit::Button *_retry;
};
