#pragma once

#include "platform/auth/auth_user.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace toolkit {
class Button;
class TextBox;
} // namespace toolkit

// The e-mail and password sign-in form: two labelled boxes, a filled submit button and a line
// for the failure. Signs in through Auth::instance() and tells signedIn() once it succeeded.
// The password is only handed to the sign-in call: it is never logged or shown.
class SignInForm : public QWidget
{
    Q_OBJECT
public:
    explicit SignInForm(QWidget *parent = nullptr);

    toolkit::TextBox *emailBox() const { return _email; }
    toolkit::TextBox *passwordBox() const { return _password; }
    toolkit::Button *submitButton() const { return _submit; }
    // The failure shown under the button; empty while there is none.
    QString errorText() const;

    // The catalogue text (English) for a failure code of the sign-in service.
    static const char *messageForCode(const QString &code);

    // Validates the boxes and signs in; does nothing while a sign-in runs.
    void submit();

Q_SIGNALS:
    void signedIn(const platform::AuthUser &user);

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _signIn(QString email, QString password);
    void _showError(const QString &message);
    void _retranslate();

    QLabel *_emailLabel;
    toolkit::TextBox *_email;
    QLabel *_passwordLabel;
    toolkit::TextBox *_password;
    toolkit::Button *_submit;
    QLabel *_error;
    bool _busy = false;
    // The catalogue text of the failure shown (nullptr: none or a text of the service), kept so
    // a language change shows it in the new language.
    const char *_errorSource = nullptr;
    QString _errorSuffix;
};
