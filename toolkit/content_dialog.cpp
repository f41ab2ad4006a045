/*
 * Shows a modal dialog inside its window rather than as a window of its own. open() reparents the
 * dialog onto a DialogBackdrop covering the window, adds it to a shared registry and installs an
 * application-wide event filter. done() undoes these, gives focus back and completes the Completer
 * that exec() awaits; the destructor completes it without an answer if done() never ran.
 * relayout() sizes and places the dialog from its title, content and footer, and runs after
 * open(), the setters, content layout requests and window resizes. The same event filter records
 * whether the user entered data, which stops a backdrop click from dismissing.
 */
#include "toolkit/content_dialog.h"

#include "toolkit/info_bar_host.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace toolkit {

namespace {
constexpr int kPadding = 24;
constexpr int kWindowMargin = 24;

// Whether a key press on widget enters data: text or an erasing key in a field that takes it.
bool entersData(const QWidget *widget, const QKeyEvent *key)
{
    // Printable text or Backspace/Delete counts; arrows produce no text, and Tab, Enter and Ctrl
    // shortcuts produce only control characters, so none of them count.
    const bool erases = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
    const QString text = key->text();
    const bool types = !text.isEmpty() && text.at(0).isPrint();
    if (!erases && !types)
        return false;
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    // Any other widget, a button for instance, never counts as entering data by key.
    return false;
}

QList<QPointer<ContentDialog>> &registry()
{
    // Dialogs in opening order; a deleted dialog's QPointer turns null, and these are pruned on
    // each access.
    static QList<QPointer<ContentDialog>> open;
    open.removeAll(nullptr);
    return open;
}
} // namespace

// Covers the whole window, dims it and swallows its input while a dialog is open.
class DialogBackdrop : public QWidget
{
public:
    DialogBackdrop(QWidget *window, ContentDialog *dialog)
        : QWidget(window)
        , _dialog(dialog)
    {
        // Keeps clicks on the backdrop from reaching the window under it.
        setAttribute(Qt::WA_NoMousePropagation);
        // Lets eventFilter below follow the window's resizes.
        window->installEventFilter(this);
        setGeometry(window->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::instance().color(ColorRole::Smoke));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted in every case so the press never reaches the window; it closes the dialog only
        // outside the dialog's rectangle, when dismissible and before any data entry.
        event->accept();
        if (_dialog && _dialog->isDismissible() && !_dialog->hasUserInput() &&
            !_dialog->geometry().contains(event->pos())) {
            _dialog->reject();
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            // The backdrop keeps covering the whole window.
            setGeometry(parentWidget()->rect());
            if (_dialog) {
                _dialog->_top = -1; // centred again in the new window size
                _dialog->relayout();
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QPointer<ContentDialog> _dialog;
};

ContentDialog::ContentDialog(QWidget *parent)
    : QFrame(parent)
    , _body(new QVBoxLayout())
    , _title(new QLabel(this))
    , _scroll(new QScrollArea(this))
    , _footer(new QWidget(this))
    , _buttons(new QHBoxLayout(_footer))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // _body has no parent yet; addLayout below makes the outer layout own it.
    _body->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    _body->setSpacing(12);
    // The stretch goes to the body, so the footer keeps its own height.
    outer->addLayout(_body, 1);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    _title->setWordWrap(true);
    // Hidden until setTitle gets non-empty text; relayout counts its height only while it is
    // visible.
    _title->hide();
    _body->addWidget(_title);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setObjectName(QStringLiteral("toolkitTransparent"));
    _scroll->viewport()->setAutoFillBackground(false);
    _body->addWidget(_scroll, 1);
    _buttons->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    _buttons->setSpacing(8);
    // Shown by the first appended button; relayout and paintEvent include the footer only while it
    // is visible.
    _footer->hide();
    outer->addWidget(_footer);
    setFocusPolicy(Qt::StrongFocus);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

ContentDialog::~ContentDialog()
{
    // Destroyed without an answer (e.g. with its window): awaiters still get their result.
    if (!_finished) {
        // Set first, so a later done() call returns at once.
        _finished = true;
        _open = false;
        // Awaiters resume on a later event-loop turn and read the shared state, not this dialog.
        _result.complete(QVariant());
        Q_EMIT finished(QVariant());
    }
}

void ContentDialog::setTitle(const QString &title)
{
    _title->setText(title);
    // Once a title widget is set, the text label stays hidden.
    _title->setVisible(!title.isEmpty() && !_titleWidget);
}

void ContentDialog::setTitleWidget(QWidget *title)
{
    // The previous title widget is deleted, also when title is null.
    delete _titleWidget;
    _titleWidget = title;
    _title->hide();
    if (title) {
        // Index 1 puts it after the hidden label and before the scroll area.
        _body->insertWidget(1, title);
    }
}

void ContentDialog::setContentText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    // Plain text, so markup in text is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContent(label);
}

void ContentDialog::setContent(QWidget *content)
{
    if (_content) {
        _content->removeEventFilter(this);
        // takeWidget hands back the old content, which is deleted here after its filter is
        // removed.
        delete _scroll->takeWidget();
    }
    _content = content;
    if (content) {
        _scroll->setWidget(content);
        // QScrollArea::setWidget turns the fill on; the body lies on the dialog's own background.
        content->setAutoFillBackground(false);
        // Lets eventFilter relayout when the content's layout changes.
        content->installEventFilter(this);
    }
    relayout();
}

void ContentDialog::setMaximumDialogWidth(int width)
{
    // Floored at 120: setMaximumDialogWidth(50) gives 120.
    _maxWidth = qMax(120, width);
    relayout();
}

void ContentDialog::setMaximumDialogHeight(int height)
{
    _maxHeight = qMax(120, height);
    relayout();
}

Button *ContentDialog::appendButton(const QString &text, ButtonStyle style)
{
    // Only buttons go into _buttons, so its item count is the button count.
    if (_buttons->count() >= 3) {
        qWarning("ContentDialog: at most three buttons");
        return nullptr;
    }
    auto *button = new Button(style, text, _footer);
    // Expanding with equal stretch: two buttons share the footer width evenly.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _buttons->addWidget(button, 1);
    _footer->show();
    return button;
}

Button *ContentDialog::addButton(const QString &text, const QVariant &result, ButtonStyle style)
{
    Button *button = appendButton(text, style);
    if (button) {
        // result is captured by value, so each button closes with its own result.
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    }
    return button;
}

Button *ContentDialog::addActionButton(const QString &text, ButtonStyle style)
{
    return appendButton(text, style);
}

void ContentDialog::setDismissible(bool dismissible)
{
    _dismissible = dismissible;
}

void ContentDialog::open(QWidget *context)
{
    // A dialog opens once; after done() it cannot be opened again.
    if (_open || _finished) {
        return;
    }
    if (!context) {
        qWarning("ContentDialog: open without a context");
        // Finishing lets exec() awaiters resume; the dialog deletes itself, since no backdrop will
        // own it.
        done(QVariant());
        deleteLater();
        return;
    }
    QWidget *window = context->window();
    // Taken before focus moves into the dialog; done() gives it back.
    _previousFocus = QApplication::focusWidget();
    // Watches the user's input in the dialog and its pop-ups (which are windows of their own).
    qApp->installEventFilter(this);
    auto *backdrop = new DialogBackdrop(window, this);
    _backdrop = backdrop;
    // The backdrop owns the dialog from here, so the backdrop's deferred deletion in done()
    // deletes the dialog too.
    setParent(backdrop);
    _open = true;
    // Appended after dialogs already open, so the newest is last in openDialogs() and is what
    // topDialog() returns.
    registry().append(this);
    backdrop->show();
    // A later backdrop is raised above earlier ones, so a dialog opened from another lies on top.
    backdrop->raise();
    // Sized before it is shown, and the layout requests its show posted are handled now rather
    // than after the first paint: the body's scroll area would keep a scroll bar from a size it
    // had on the way, and the dialog would draw squeezed for a moment.
    relayout();
    show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    relayout();
    setFocus(Qt::PopupFocusReason);
    if (InfoBarHost *host = InfoBarHost::find(window)) {
        host->raiseLayer();
    }
}

QCoro::Task<QVariant> ContentDialog::exec(QWidget *context)
{
    // Not a coroutine itself: the waiting task holds the result's state, so it stays valid when
    // the dialog is gone by the time the await ends.
    QCoro::Task<QVariant> result = _result.wait();
    open(context);
    return result;
}

void ContentDialog::done(const QVariant &result)
{
    if (_finished) {
        return;
    }
    _finished = true;
    _open = false;
    // The dialog itself lives on until the backdrop's deferred deletion.
    qApp->removeEventFilter(this);
    registry().removeAll(this);
    if (_backdrop) {
        // Hidden at once, so the window takes input again before that deletion runs.
        _backdrop->hide();
        _backdrop->deleteLater();
    }
    if (_previousFocus) {
        _previousFocus->setFocus(Qt::OtherFocusReason);
    }
    // Awaiters are resumed later, so the finished signal below reaches its receivers first.
    _result.complete(result);
    Q_EMIT finished(result);
}

QList<ContentDialog *> ContentDialog::openDialogs(QWidget *window)
{
    QList<ContentDialog *> list;
    for (const auto &d : registry()) {
        // A null window matches the dialogs of every window.
        if (d && d->_open && (!window || d->window() == window)) {
            list.append(d);
        }
    }
    return list;
}

ContentDialog *ContentDialog::topDialog(QWidget *window)
{
    const auto list = openDialogs(window);
    return list.isEmpty() ? nullptr : list.last();
}

void ContentDialog::relayout()
{
    QWidget *backdrop = _backdrop;
    if (!backdrop || !_open) {
        return;
    }
    // Keeps kWindowMargin on each side, with a floor of 120 even in tiny windows.
    const int availW = qMax(120, backdrop->width() - 2 * kWindowMargin);
    const int availH = qMax(120, backdrop->height() - 2 * kWindowMargin);
    const int w = qMin(_maxWidth, availW);
    const int inner = w - 2 * kPadding;
    int contentH = 0;
    if (_content) {
        // Wrapping content such as the label from setContentText is measured at the inner width.
        contentH = _content->hasHeightForWidth() ? _content->heightForWidth(inner)
                                                 : _content->sizeHint().height();
    }
    int h = 2 * kPadding;
    if (_title->isVisibleTo(this)) {
        h += _title->heightForWidth(inner) + _body->spacing();
    }
    if (_titleWidget) {
        h += _titleWidget->sizeHint().height() + _body->spacing();
    }
    h += contentH;
    if (_footer->isVisibleTo(this)) {
        h += _footer->sizeHint().height();
    }
    // Content taller than the remaining room scrolls inside the scroll area.
    h = std::min({h, _maxHeight, availH});
    // Example: in a 150 px high backdrop, h is capped at 120 and the centred top is 15; the
    // window's bottom asks for 150 - 24 - 120 = 6, but the lower bound min(24, 15) = 15 wins, so
    // the dialog stays centred.
    int top = _top >= 0 ? _top : (backdrop->height() - h) / 2;
    // Up only as far as the window's bottom asks, never above the window's top margin.
    top = std::max(std::min(top, backdrop->height() - kWindowMargin - h),
                   std::min(kWindowMargin, (backdrop->height() - h) / 2));
    setGeometry((backdrop->width() - w) / 2, top, w, h);
    // Kept only once visible, so the relayouts in open() before and around show() still centre it.
    if (isVisible())
        _top = top;
}

bool ContentDialog::_holds(const QWidget *widget) const
{
    // Across window boundaries: a combo box's list or a date picker's calendar is a pop-up
    // window whose parent lies in the dialog.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

void ContentDialog::_noteUserInput(QObject *watched, QEvent *event)
{
    // Once set, the flag stays set while the dialog lives; events for non-widget objects are
    // skipped.
    if (_userInput || !watched->isWidgetType())
        return;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::KeyPress) {
        if (_holds(widget) && entersData(widget, static_cast<QKeyEvent *>(event)))
            _userInput = true;
        return;
    }
    if (event->type() != QEvent::MouseButtonRelease || !_holds(widget))
        return;
    if (widget->window() != window() && widget->window()->windowType() == Qt::Popup) {
        _userInput = true; // a pick from a list or a calendar
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        // Released over it: a toggle (a release dragged off it changes nothing).
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        _userInput = button->isCheckable() && button->rect().contains(at);
    }
}

void ContentDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.color(ColorRole::CardStroke), 1));
    p.setBrush(theme.color(ColorRole::DialogBackground));
    p.drawRoundedRect(box, 8, 8);
    // The footer band is clipped to the rounded outline so its lower corners stay round, and a
    // separator line marks its top.
    if (_footer->isVisible()) {
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        p.setClipPath(clip);
        p.fillRect(QRectF(_footer->geometry()), theme.color(ColorRole::DialogFooter));
        p.setClipping(false);
        p.setPen(QPen(theme.color(ColorRole::CardStroke), 1));
        p.drawLine(QPointF(0, _footer->y() + 0.5), QPointF(width(), _footer->y() + 0.5));
    }
}

void ContentDialog::keyPressEvent(QKeyEvent *event)
{
    // When not dismissible, Escape goes on to QFrame and the dialog stays open.
    if (event->key() == Qt::Key_Escape && _dismissible) {
        reject();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool ContentDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on qApp while open, so it sees key presses and mouse releases for every object,
    // pop-up windows included.
    if (_open && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonRelease))
        _noteUserInput(watched, event);
    // Growing or shrinking content resizes the dialog while its kept top edge stays.
    if (watched == _content && event->type() == QEvent::LayoutRequest) {
        relayout();
    }
    // Only observes; no event is consumed here.
    return QFrame::eventFilter(watched, event);
}

} // namespace toolkit
