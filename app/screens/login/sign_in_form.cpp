/*
 * Builds the sign-in form and runs the sign-in. submit() checks that both boxes are filled, then
 * starts _signIn() as a coroutine, which awaits the auth service and either emits signedIn() or
 * shows a message under the button. A failure is kept as an untranslated catalogue pointer plus a
 * suffix that is never translated, so _retranslate() can show the same failure again in a new
 * language. The _busy flag stays set for the whole await and turns further submissions into
 * no-ops.
 */
#include "screens/login/sign_in_form.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "platform/auth/auth.h"
#include "platform/firestore/backend_exception.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/text_box.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kFieldFontSize = 16;

// Sets only the pixel size and keeps the rest of the widget's font.
void setPixelSize(QWidget *widget, int size)
{
    QFont f = widget->font();
    f.setPixelSize(size);
    widget->setFont(f);
}

// QT_TRANSLATE_NOOP only marks these texts for the translation catalogue. They stay English here
// and Tr::tr translates them each time they are shown.
const char *kEnterEmail = QT_TRANSLATE_NOOP("Kivora", "Please enter your email address");
const char *kEnterPassword = QT_TRANSLATE_NOOP("Kivora", "Please enter your password");
const char *kSignInFailed = QT_TRANSLATE_NOOP("Kivora", "Sign-in failed: ");

} // namespace

SignInForm::SignInForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("signInForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _emailLabel = new QLabel(this);
    setPixelSize(_emailLabel, kFieldFontSize);
    column->addWidget(_emailLabel);
    _email = new toolkit::TextBox(this);
    _email->setObjectName(QStringLiteral("emailBox"));
    _email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    setPixelSize(_email->lineEdit(), kFieldFontSize);
    column->addWidget(_email);

    _passwordLabel = new QLabel(this);
    setPixelSize(_passwordLabel, kFieldFontSize);
    column->addWidget(_passwordLabel);
    _password = new toolkit::TextBox(this);
    _password->setObjectName(QStringLiteral("passwordBox"));
    _password->setEchoMode(QLineEdit::Password);
    _password->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                               Qt::ImhNoPredictiveText);
    setPixelSize(_password->lineEdit(), kFieldFontSize);
    column->addWidget(_password);

    column->addSpacing(8);
    _submit = new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), this);
    _submit->setObjectName(QStringLiteral("signInButton"));
    _submit->setMinimumHeight(40);
    column->addWidget(_submit);

    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("signInError"));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: #E81123;"));
    _error->hide();
    column->addWidget(_error);

    // Enter in the e-mail box moves the focus to the password box, and Enter in the password box
    // submits just as the button does.
    connect(_submit, &QAbstractButton::clicked, this, &SignInForm::submit);
    connect(_email, &toolkit::TextBox::submitted, this,
            [this] { _password->lineEdit()->setFocus(); });
    connect(_password, &toolkit::TextBox::submitted, this, &SignInForm::submit);
    _retranslate();
}

void SignInForm::_retranslate()
{
    _emailLabel->setText(Tr::tr("Email"));
    _email->setPlaceholderText(Tr::tr("Enter your email"));
    _passwordLabel->setText(Tr::tr("Password"));
    _password->setPlaceholderText(Tr::tr("Enter your password"));
    _submit->setText(Tr::tr("Sign In"));
    // Only the catalogue part is translated again; the service's own text in _errorSuffix is
    // appended as it was received.
    if (_errorSource)
        _error->setText(Tr::tr(_errorSource) + _errorSuffix);
    // A box's error is retranslated only while it is shown, because setting it otherwise would
    // display an error that no submission raised.
    if (_email->hasError())
        _email->setErrorText(Tr::tr(kEnterEmail));
    if (_password->hasError())
        _password->setErrorText(Tr::tr(kEnterPassword));
}

void SignInForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}

QString SignInForm::errorText() const
{
    // A hidden label still keeps its old text, so visibility decides the result.
    return _error->isHidden() ? QString() : _error->text();
}

const char *SignInForm::messageForCode(const QString &code)
{
    // Several codes share one message. A code that is not listed yields nullptr, and _signIn then
    // shows "Sign-in failed: " followed by the service's message, or by the code itself when that
    // message is empty, e.g. "Sign-in failed: operation-not-allowed".
    if (code == QLatin1String("invalid-credential") || code == QLatin1String("wrong-password") ||
        code == QLatin1String("invalid-login-credentials") ||
        code == QLatin1String("invalid-password"))
        return QT_TRANSLATE_NOOP("Kivora", "Incorrect email or password.");
    if (code == QLatin1String("user-not-found") || code == QLatin1String("email-not-found"))
        return QT_TRANSLATE_NOOP("Kivora", "No account exists for this email address.");
    if (code == QLatin1String("user-disabled"))
        return QT_TRANSLATE_NOOP("Kivora", "This account has been disabled.");
    if (code == QLatin1String("invalid-email"))
        return QT_TRANSLATE_NOOP("Kivora", "Please enter a valid email address");
    // Reuses the local validation text, so a missing password reported by the service reads the
    // same as the local check.
    if (code == QLatin1String("missing-password"))
        return kEnterPassword;
    if (code == QLatin1String("too-many-requests"))
        return QT_TRANSLATE_NOOP("Kivora", "Too many attempts. Please try again later.");
    if (code == QLatin1String("network-request-failed") || code == QLatin1String("unavailable") ||
        code == QLatin1String("deadline-exceeded"))
        return QT_TRANSLATE_NOOP(
            "Kivora",
            "Could not reach the sign-in service. Check your internet connection and try again.");
    return nullptr;
}

void SignInForm::_showError(const QString &message)
{
    _error->setText(message);
    // An empty message hides the line, which is how submit() clears it.
    _error->setVisible(!message.isEmpty());
}

void SignInForm::submit()
{
    // Stops a second sign-in when Enter and a click come close together.
    if (_busy)
        return;
    // The previous failure is dropped first, so a language change during the new attempt cannot
    // bring it back.
    _errorSource = nullptr;
    _showError(QString());
    // Only the e-mail is trimmed. The password is sent exactly as typed, spaces included.
    const QString email = _email->text().trimmed();
    const QString password = _password->text();
    // Both boxes are checked before the return, so both errors can show at once. An empty string
    // clears an error left over from an earlier attempt.
    _email->setErrorText(email.isEmpty() ? Tr::tr(kEnterEmail) : QString());
    _password->setErrorText(password.isEmpty() ? Tr::tr(kEnterPassword) : QString());
    if (email.isEmpty() || password.isEmpty())
        return;
    toolkit::launch(this, _signIn(email, password));
}

QCoro::Task<> SignInForm::_signIn(QString email, QString password)
{
    // The form may be deleted while the sign-in is awaited. self then turns null, and the
    // coroutine must not touch any member.
    QPointer<SignInForm> self(this);
    _busy = true;
    _submit->setBusy(true);
    std::optional<platform::AuthUser> user;
    const char *source = nullptr;
    QString suffix;
    try {
        // Both the call and the await sit inside the try, so a failure raised while starting the
        // request is reported the same way as one raised by the service.
        auto task = platform::Auth::instance()->signInWithEmailAndPassword(email, password);
        user = co_await std::move(task);
    } catch (const platform::BackendException &e) {
        // The code only: the failure's text could carry what was typed.
        qWarning().noquote() << "Sign-in failed:" << e.code();
        source = messageForCode(e.code());
        if (!source) {
            source = kSignInFailed;
            suffix = e.message().isEmpty() ? e.code() : e.message();
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "Sign-in failed:" << e.what();
        source = kSignInFailed;
        suffix = QString::fromUtf8(e.what());
    }
    // If the form was destroyed during the await, there is nothing left to reset or report.
    if (!self)
        co_return;
    _busy = false;
    _submit->setBusy(false);
    // An empty user means that one of the catch blocks ran and set source.
    if (!user) {
        _errorSource = source;
        _errorSuffix = suffix;
        _showError(Tr::tr(source) + suffix);
        co_return;
    }
    // On success only the password is cleared and the e-mail stays. The signal comes last, once
    // the form is idle again, because a receiver may leave the screen.
    _password->setText(QString());
    Q_EMIT signedIn(*user);
}
