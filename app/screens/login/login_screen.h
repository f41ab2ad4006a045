#pragma once

#include "platform/auth/auth_user.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class SignInForm;

namespace toolkit {
class Button;
}

// The sign-in screen: the logo in the upper third; the e-mail and password form and, under it,
// the panel that opens the registration page in the browser. After a sign-in it waits briefly
// for a user-data load that is already running, then goes to "/members", or to
// "/template-picker" while this desk has no default template.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kLogoResource = ":/assets/images/kivora-logo-single.png";

    explicit LoginScreen(QWidget *parent = nullptr);

    SignInForm *signInForm() const { return _form; }
    toolkit::Button *createAccountButton() const { return _createAccount; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _onSignedIn();
    QCoro::Task<> _launchRegistrationUrl();
    bool _isMounted() const;
    void _retranslate();

    SignInForm *_form;
    QLabel *_noAccount;
    toolkit::Button *_createAccount;
    QLabel *_browserNote;
};
