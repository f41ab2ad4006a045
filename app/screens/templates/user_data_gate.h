#pragma once

#include <QWidget>

class QLabel;
class UserDataProvider;

namespace toolkit {
class Button;
class ProgressRing;
} // namespace toolkit

// What the template screens show until the signed-in account's data is there, tested in this
// order: the data is loading (a ring and "Loading user data..."); the load failed (an error icon,
// "Error loading user data: " with the error and "Retry", which loads again); there is no
// effective user id yet (a ring and "Preparing templates..."). The texts are English only.
class UserDataGate : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Failed, Preparing, Ready };

    explicit UserDataGate(QWidget *parent = nullptr);

    // The state for the user data (Preparing for null); pure.
    static State stateOf(const UserDataProvider *userData);
    // Shows the state of userData; true when the data is ready and the gate has nothing to
    // show. Retry asks userData to load again (the provider must outlive the gate).
    bool update(UserDataProvider *userData);

    State state() const { return _state; }
    QString messageText() const;
    toolkit::Button *retryButton() const { return _retry; }

private:
    State _state = State::Preparing;
    UserDataProvider *_userData = nullptr;
    toolkit::ProgressRing *_ring;
    QLabel *_errorIcon;
    QLabel *_message;
    toolkit::Button *_retry;
};
