#pragma once

#include "toolkit/icon.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace toolkit {

enum class ValidationMode {
    Disabled,          // only validate() shows an error (a form's submit)
    OnUserInteraction, // also after every edit, once the user has edited the box
    Always,            // also after every change, programmatic ones included
};

// A Fluent text box with an error line below it. Single-line by default; multi-line with a line
// count. A validator returns the error text for a value, or an empty text when the value is
// valid; when and how often it runs is the validation mode.
class TextBox : public QWidget
{
    Q_OBJECT
public:
    using Validator = std::function<QString(const QString &value)>;

    explicit TextBox(QWidget *parent = nullptr);

    // Switches to a multi-line editor: at least minLines high, growing with its text up to
    // maxLines (then it scrolls). maxLines below minLines means minLines.
    void setMultiLine(int minLines, int maxLines = 0);
    bool isMultiLine() const { return _plain != nullptr; }

    QString text() const;
    void setText(const QString &text);
    void setPlaceholderText(const QString &text);
    // 0: no limit. Longer text is cut, also text set by the program.
    void setMaxLength(int length);
    int maxLength() const { return _maxLength; }
    void setReadOnly(bool readOnly);
    void setEchoMode(QLineEdit::EchoMode mode);
    void setLeadingIcon(std::optional<IconKind> icon);
    void setClearButtonEnabled(bool enabled);

    void setValidator(Validator validator);
    void setValidationMode(ValidationMode mode);
    ValidationMode validationMode() const { return _mode; }
    // Runs the validator now and shows its answer; true when valid (or no validator).
    bool validate();
    // An error set by the caller (e.g. an answer of the server); empty clears it.
    void setErrorText(const QString &error);
    QString errorText() const { return _errorText; }
    bool hasError() const { return !_errorText.isEmpty(); }

    // The editor inside, for focus and key handling; exactly one of them is non-null.
    QLineEdit *lineEdit() const { return _line; }
    QPlainTextEdit *plainTextEdit() const { return _plain; }

Q_SIGNALS:
    void textChanged(const QString &text);
    // Only edits by the user.
    void textEdited(const QString &text);
    // Return pressed in a single-line box.
    void submitted();

private:
    void onChanged(bool byUser);
    void updateMultiLineHeight();
    QWidget *editor() const;

    QLineEdit *_line = nullptr;
    QPlainTextEdit *_plain = nullptr;
    QLabel *_error;
    QAction *_leading = nullptr;
    Validator _validator;
    ValidationMode _mode = ValidationMode::Disabled;
    QString _errorText;
    QString _placeholder;
    int _maxLength = 0;
    int _minLines = 1;
    int _maxLines = 1;
    bool _interacted = false;
    bool _settingText = false;
};

} // namespace toolkit
