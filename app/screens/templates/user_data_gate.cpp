/*
 * Builds the gate's widgets in one centred column and maps a user-data provider to one of four
 * states, each showing its own mix of ring, error icon, message and retry button. update keeps the
 * provider it was given, so the retry button reloads whichever provider was shown last. The
 * constructor calls update with null, so a new gate starts as Preparing.
 */
#include "screens/templates/user_data_gate.h"

#include "providers/user_data_provider.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/icon.h"
#include "toolkit/progress_ring.h"

#include <QLabel>
#include <QVBoxLayout>

UserDataGate::UserDataGate(QWidget *parent)
    : QWidget(parent)
    , _ring(new toolkit::ProgressRing(32, this))
    , _errorIcon(new QLabel(this))
    , _message(new QLabel(this))
    , _retry(new toolkit::Button(toolkit::ButtonStyle::Accent, QStringLiteral("Retry"), this))
{
    setObjectName(QStringLiteral("userDataGate"));
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(_ring, 0, Qt::AlignHCenter);
    _errorIcon->setPixmap(
        toolkit::Icon::themed(toolkit::IconKind::ErrorFilled, toolkit::ColorRole::Critical)
            .pixmap(48, 48));
    column->addWidget(_errorIcon, 0, Qt::AlignHCenter);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    column->addWidget(_message);
    _retry->setObjectName(QStringLiteral("userDataRetryButton"));
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The provider is read when the button is clicked, not when it is connected; if the last
    // update was given null, the click does nothing.
    connect(_retry, &QAbstractButton::clicked, this, [this] {
        if (_userData)
            toolkit::launch(this, _userData->loadUserData());
    });
    update(nullptr);
}

// The checks run in this order. A provider that is loading counts as Loading even if it also holds
// an error or has no user id, and only a provider that is neither loading nor failed reaches the
// user-id test.
UserDataGate::State UserDataGate::stateOf(const UserDataProvider *userData)
{
    if (!userData)
        return State::Preparing;
    if (userData->isLoading())
        return State::Loading;
    if (userData->error())
        return State::Failed;
    if (!userData->effectiveUserId())
        return State::Preparing;
    return State::Ready;
}

// Each call sets all three visibilities and the text, so the gate shows only the latest state,
// whatever it showed before.
bool UserDataGate::update(UserDataProvider *userData)
{
    _userData = userData;
    _state = stateOf(userData);
    _ring->setVisible(_state == State::Loading || _state == State::Preparing);
    _errorIcon->setVisible(_state == State::Failed);
    _retry->setVisible(_state == State::Failed);
    switch (_state) {
    case State::Loading:
        _message->setText(QStringLiteral("Loading user data..."));
        break;
    case State::Failed:
        _message->setText(QStringLiteral("Error loading user data: ") + *userData->error());
        break;
    case State::Preparing:
        _message->setText(QStringLiteral("Preparing templates..."));
        break;
    case State::Ready:
        _message->clear();
        break;
    }
    return _state == State::Ready;
}

QString UserDataGate::messageText() const
{
    return _message->text();
}
