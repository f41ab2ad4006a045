/*
 * Builds the start-failure screen: a larger, bold, centred title, the failure text wrapped and
 * selectable, and an accent Close button, stacked in a column that stretches centre vertically.
 * Texts come from localizations loaded directly through the delegate for the chosen language
 * rather than through a provider. A click on the button starts closeWindow as a coroutine owned by
 * this view.
 */
#include "main/start_failure_view.h"

#include "l10n/app_localizations_delegate.h"
#include "platform/window_manager.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

StartFailureView::StartFailureView(const AppLocale &language, const QString &failure,
                                   QWidget *parent)
    : QWidget(parent)
    , _title(new QLabel(this))
    , _failure(new QLabel(failure, this))
    , _close(new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), this))
{
    setObjectName(QStringLiteral("StartFailureView"));
    // The chosen language is always a supported one; English when it cannot be loaded anyway.
    std::unique_ptr<AppLocalizations> messages;
    // A load failure leaves messages null, and the lambda below then returns the English source
    // text unchanged.
    try {
        messages = AppLocalizationsDelegate::instance().load(language);
    } catch (const std::exception &) {
    }
    auto text = [&messages](const char *english) {
        return messages ? messages->text(english) : QString::fromUtf8(english);
    };
    _title->setText(text(QT_TRANSLATE_NOOP("Kivora", "Kivora could not start")));
    _close->setText(text(QT_TRANSLATE_NOOP("Kivora", "Close")));

    QFont titleFont = _title->font();
    // The title is 1.5 times the inherited size, so a 10-point default becomes 15 points.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _title->setAlignment(Qt::AlignCenter);
    _failure->setAlignment(Qt::AlignCenter);
    _failure->setWordWrap(true);
    // Mouse selection lets the error text be copied; it stays neither editable nor a link.
    _failure->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(_title);
    column->addSpacing(12);
    column->addWidget(_failure);
    column->addSpacing(24);
    column->addWidget(_close, 0, Qt::AlignHCenter);
    column->addStretch();

    // A guarded pointer is passed because the view may be deleted while destroy() is awaited.
    connect(_close, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, closeWindow(QPointer<QWidget>(this))); });
}

QString StartFailureView::title() const
{
    return _title->text();
}

QString StartFailureView::failure() const
{
    return _failure->text();
}

QCoro::Task<void> StartFailureView::closeWindow(QPointer<QWidget> self)
{
    try {
        auto destroy = platform::WindowManager::instance()->destroy();
        co_await std::move(destroy);
        co_return;
    } catch (const std::exception &) {
        // No window manager: close the window directly below.
    }
    // self is null when the view was deleted during the await, and then there is no widget whose
    // window could be closed.
    if (self)
        self->window()->close();
}
