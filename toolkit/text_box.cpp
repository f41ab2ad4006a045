/*
 * Wraps a single-line QLineEdit, or after setMultiLine a QPlainTextEdit that replaces it, above a
 * small error label, and sends both editors' change signals into onChanged. onChanged re-emits
 * textChanged and textEdited, enforces the length limit on the plain editor, resizes it between
 * its line bounds and runs the validator as the validation mode says. _settingText marks changes
 * made by setText so the plain editor can tell them from user edits; the line editor tells them
 * apart by its own textEdited signal. Validation results go through setErrorText, which shows the
 * message and sets an error property on the editor, re-polishing it so style rules keyed on that
 * property apply.
 */
#include "toolkit/text_box.h"

#include "toolkit/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

namespace toolkit {

TextBox::TextBox(QWidget *parent)
    : QWidget(parent)
    , _line(new QLineEdit(this))
    , _error(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _line->setMinimumHeight(32);
    column->addWidget(_line);
    QFont small = _error->font();
    small.setPixelSize(12);
    _error->setFont(small);
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);
    // Focusing the box focuses the editor; setMultiLine moves the proxy to the plain editor.
    setFocusProxy(_line);
    connect(_line, &QLineEdit::textEdited, this, [this] { onChanged(true); });
    // textEdited fires only for user typing and textChanged for every change, so a user edit calls
    // onChanged twice, first with true.
    connect(_line, &QLineEdit::textChanged, this, [this] { onChanged(false); });
    connect(_line, &QLineEdit::returnPressed, this, &TextBox::submitted);
    // Re-applying the current error repaints the error label in the new theme's critical colour.
    connect(&Theme::instance(), &Theme::changed, this, [this] { setErrorText(_errorText); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QWidget *TextBox::editor() const
{
    return _plain ? static_cast<QWidget *>(_plain) : _line;
}

void TextBox::setMultiLine(int minLines, int maxLines)
{
    // setMultiLine(0, 0) gives bounds 1 and 1; setMultiLine(3, 2) gives 3 and 3.
    _minLines = qMax(1, minLines);
    _maxLines = qMax(_minLines, maxLines);
    // The switch happens once; afterwards echo mode, leading icon and clear button calls do
    // nothing, since they need the line edit.
    if (!_plain) {
        const QString current = _line->text();
        _plain = new QPlainTextEdit(this);
        _plain->setTabChangesFocus(true);
        _plain->setPlaceholderText(_placeholder);
        // Index 0 puts the plain editor above the error label.
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, _plain);
        delete _line;
        _line = nullptr;
        _leading = nullptr;
        setFocusProxy(_plain);
        // The text is copied before the connection below exists, so the copy does not pass through
        // onChanged.
        _plain->setPlainText(current);
        connect(_plain, &QPlainTextEdit::textChanged, this, [this] {
            // Changes made while setText runs count as programmatic.
            onChanged(!_settingText);
        });
    }
    updateMultiLineHeight();
}

void TextBox::updateMultiLineHeight()
{
    if (!_plain) {
        return;
    }
    const int lineHeight = _plain->fontMetrics().lineSpacing();
    // A plain text layout measures its height in lines.
    const int lines = qBound(_minLines, qCeil(_plain->document()->size().height()), _maxLines);
    // Adds the editor's frame and the document margin on both sides, plus 8 pixels.
    const int frame = 2 * _plain->frameWidth() + 2 * qRound(_plain->document()->documentMargin()) + 8;
    _plain->setFixedHeight(lines * lineHeight + frame);
}

QString TextBox::text() const
{
    return _plain ? _plain->toPlainText() : _line->text();
}

void TextBox::setText(const QString &text)
{
    // The text is cut before the comparison, so a longer text whose first characters match the
    // current text changes nothing.
    const QString cut = _maxLength > 0 ? text.left(_maxLength) : text;
    if (cut == this->text()) {
        return;
    }
    // Marks the change as programmatic for the plain editor; the line edit's setText never fires
    // textEdited anyway.
    _settingText = true;
    if (_plain) {
        _plain->setPlainText(cut);
    } else {
        _line->setText(cut);
    }
    _settingText = false;
}

void TextBox::setPlaceholderText(const QString &text)
{
    _placeholder = text;
    if (_plain) {
        _plain->setPlaceholderText(text);
    } else {
        _line->setPlaceholderText(text);
    }
}

void TextBox::setMaxLength(int length)
{
    _maxLength = qMax(0, length);
    if (_line) {
        // 32767 is QLineEdit's default maximum, used here as no limit.
        _line->setMaxLength(_maxLength > 0 ? _maxLength : 32767);
    } else if (_maxLength > 0 && text().size() > _maxLength) {
        // The plain editor has no built-in limit, so text already longer is cut at once through
        // setText.
        setText(text());
    }
}

void TextBox::setReadOnly(bool readOnly)
{
    if (_plain) {
        _plain->setReadOnly(readOnly);
    } else {
        _line->setReadOnly(readOnly);
    }
}

void TextBox::setEchoMode(QLineEdit::EchoMode mode)
{
    if (_line) {
        _line->setEchoMode(mode);
    }
}

void TextBox::setLeadingIcon(std::optional<IconKind> icon)
{
    if (!_line) {
        return;
    }
    if (_leading) {
        // An existing icon is removed before adding the new one; an empty optional only removes
        // it.
        _line->removeAction(_leading);
        delete _leading;
        _leading = nullptr;
    }
    if (icon) {
        _leading = _line->addAction(Icon::themed(*icon, ColorRole::SecondaryText),
                                    QLineEdit::LeadingPosition);
    }
}

void TextBox::setClearButtonEnabled(bool enabled)
{
    if (_line) {
        _line->setClearButtonEnabled(enabled);
    }
}

void TextBox::setValidator(Validator validator)
{
    _validator = std::move(validator);
}

void TextBox::setValidationMode(ValidationMode mode)
{
    _mode = mode;
}

bool TextBox::validate()
{
    // With no validator the text counts as valid and any shown error is cleared.
    const QString error = _validator ? _validator(text()) : QString();
    setErrorText(error);
    return error.isEmpty();
}

void TextBox::setErrorText(const QString &error)
{
    _errorText = error;
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    QPalette pal = _error->palette();
    // The colour is set on every call, which is what lets the theme handler refresh it.
    pal.setColor(QPalette::WindowText, Theme::instance().color(ColorRole::Critical));
    _error->setPalette(pal);
    QWidget *ed = editor();
    const bool flagged = !error.isEmpty();
    // The editor is re-polished only when the flag flips, so its style rules are re-evaluated for
    // the new property value.
    if (ed->property("error").toBool() != flagged) {
        ed->setProperty("error", flagged);
        ed->style()->unpolish(ed);
        ed->style()->polish(ed);
    }
}

void TextBox::onChanged(bool byUser)
{
    if (_plain) {
        if (_maxLength > 0 && _plain->toPlainText().size() > _maxLength) {
            // Cutting re-enters through textChanged; the outer call goes on with the cut text.
            QTextCursor cursor = _plain->textCursor();
            const bool was = _settingText;
            _settingText = true;
            _plain->setPlainText(_plain->toPlainText().left(_maxLength));
            _settingText = was;
            cursor.movePosition(QTextCursor::End);
            // After the cut the cursor is put at the end of the text.
            _plain->setTextCursor(cursor);
        }
        updateMultiLineHeight();
        // QPlainTextEdit has no separate "edited" signal; programmatic changes set _settingText.
        Q_EMIT textChanged(text());
        if (byUser) {
            Q_EMIT textEdited(text());
        }
    } else if (byUser) {
        Q_EMIT textEdited(text());
    } else {
        Q_EMIT textChanged(text());
    }
    if (byUser) {
        // Once set, _interacted stays true, so later programmatic changes are validated too in
        // OnUserInteraction mode.
        _interacted = true;
    }
    // A line edit reports a user edit twice (edited and changed); validating twice is harmless.
    if (_mode == ValidationMode::Always || (_mode == ValidationMode::OnUserInteraction && _interacted)) {
        validate();
    }
}

} // namespace toolkit
