#include "host/linux/qt_window.h"

#include "engine/kivora_engine.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// The top-level widget: an accepted close destroys the window, as the system's close does on
// Windows.
class QtWindowWidget : public QWidget
{
public:
    explicit QtWindowWidget(QtWindow *owner)
        : _owner(owner)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        if (event->isAccepted()) {
            QtWindow *owner = _owner;
            QTimer::singleShot(0, this, [owner] { owner->_onDestroyRequested(); });
        }
    }

private:
    QtWindow *_owner;
};

QtWindow::QtWindow() = default;

QtWindow::~QtWindow()
{
    Close();
}

bool QtWindow::Open(const QString &title, Point origin, Size size)
{
    Close();
    QScreen *screen = QGuiApplication::screenAt(QPoint(origin.x, origin.y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Qt already applies the device pixel ratio; the rest of the monitor's DPI (the desktop's
    // font scaling) is ours to apply, truncated like the Windows host does.
    double scale = KivoraGetDpiForMonitor(screen) / 96.0 / (screen ? screen->devicePixelRatio() : 1);
    auto *window = new QtWindowWidget(this);
    window->setWindowTitle(title);
    window->setGeometry(int(origin.x * scale), int(origin.y * scale), int(size.width * scale),
                        int(size.height * scale));
    _window = window;
    return AfterCreate();
}

void QtWindow::Close()
{
    BeforeDestroy();
    delete _window.data();
}

void QtWindow::_onDestroyRequested()
{
    if (!_window)
        return;
    Close();
    if (_exitOnClose)
        QCoreApplication::quit();
}

QRect QtWindow::ClientArea() const
{
    return _window ? _window->rect() : QRect();
}

void QtWindow::AttachContent(QWidget *content)
{
    if (!_window || !content)
        return;
    _window->layout()->addWidget(content);
    content->setFocus();
}

bool QtWindow::Reveal()
{
    if (!_window)
        return false;
    bool wasVisible = _window->isVisible();
    _window->showNormal();
    return wasVisible;
}

QWidget *QtWindow::window() const
{
    return _window.data();
}
