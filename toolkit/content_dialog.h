#pragma once

#include "toolkit/button.h"
#include "toolkit/completer.h"

#include <QFrame>
#include <QPointer>
#include <QVariant>

#include <QCoro/QCoroTask>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace toolkit {

// A Fluent content dialog, modal over its window: a dimmed backdrop covers the window, the
// dialog opens centred on it with a title, a scrolling body and up to three buttons. While open
// it keeps its top edge as its content grows or shrinks (it grows downwards, and moves up only
// as far as the window's bottom makes it), so its buttons do not move from under the pointer;
// a resize of the window centres it again. Dialogs
// stack: one opened from another lies above it. The result is a QVariant; an invalid QVariant
// means "closed without an answer" (dismissed, closed from outside, or the window went away).
//
// Ownership: create with new and no parent; open() hands the dialog to an overlay on the
// context's window, which deletes it after it finished. UI thread only.
class ContentDialog : public QFrame
{
    Q_OBJECT
public:
    explicit ContentDialog(QWidget *parent = nullptr);
    ~ContentDialog() override;

    void setTitle(const QString &title);
    // Replaces the title line (e.g. an icon and a coloured title); the dialog takes ownership.
    void setTitleWidget(QWidget *title);
    // A body of plain text, word-wrapped.
    void setContentText(const QString &text);
    // The dialog takes ownership; it scrolls when taller than the dialog's room.
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }

    // Defaults: 368 wide, 756 high; both are also capped by the window's size.
    void setMaximumDialogWidth(int width);
    void setMaximumDialogHeight(int height);
    int maximumDialogHeight() const { return _maxHeight; }

    // A button that closes the dialog with result. At most three buttons; a fourth gives null.
    Button *addButton(const QString &text, const QVariant &result,
                      ButtonStyle style = ButtonStyle::Standard);
    // A button that does not close the dialog; the caller connects clicked().
    Button *addActionButton(const QString &text, ButtonStyle style = ButtonStyle::Standard);

    // Whether a click on the backdrop or Escape closes the dialog (without an answer). Once the
    // user has entered data (hasUserInput()), a click on the backdrop no longer discards it;
    // Escape and the dialog's own buttons still close it.
    void setDismissible(bool dismissible);
    bool isDismissible() const { return _dismissible; }
    // Whether the user has typed into an editable field of the dialog, toggled one of its check
    // boxes or switches, or picked from one of its lists or pop-ups since it opened.
    bool hasUserInput() const { return _userInput; }

    // Shows the dialog over context's window. A null context finishes it at once without an
    // answer.
    void open(QWidget *context);
    // open(), then the result once the dialog finished.
    QCoro::Task<QVariant> exec(QWidget *context);

    bool isOpen() const { return _open; }
    // Closes with result (any caller, any time); ignored after the first time.
    void done(const QVariant &result);
    void reject() { done(QVariant()); }

    // Open dialogs of window, bottom first.
    static QList<ContentDialog *> openDialogs(QWidget *window);
    static ContentDialog *topDialog(QWidget *window);

Q_SIGNALS:
    // Once, when the dialog closes.
    void finished(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DialogBackdrop;
    void relayout();
    Button *appendButton(const QString &text, ButtonStyle style);
    // Whether widget lies in this dialog or in a pop-up opened from it.
    bool _holds(const QWidget *widget) const;
    void _noteUserInput(QObject *watched, QEvent *event);

    QVBoxLayout *_body;
    QLabel *_title;
    QWidget *_titleWidget = nullptr;
    QScrollArea *_scroll;
    QWidget *_content = nullptr;
    QWidget *_footer;
    QHBoxLayout *_buttons;
    int _maxWidth = 368;
    int _maxHeight = 756;
    bool _dismissible = true;
    bool _open = false;
    bool _finished = false;
    bool _userInput = false;
    // The top edge kept while open, in the backdrop's coordinates; -1 until placed.
    int _top = -1;
    QPointer<QWidget> _backdrop;
    QPointer<QWidget> _previousFocus;
    Completer<QVariant> _result;
};

} // namespace toolkit
