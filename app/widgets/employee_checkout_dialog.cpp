/*
 * Builds the check-out confirmation: a question, a framed check-box with a hint, and an
 * informational note with an icon, followed by Cancel and Check Out buttons. The check-box's
 * toggled signal keeps _tasksCompleted current, and Check Out closes the dialog with that bool as
 * its result. The note icon is repainted whenever the theme changes. All texts are set in
 * _retranslate, at construction and again on each language change.
 */
#include "widgets/employee_checkout_dialog.h"

#include "l10n/app_localizations.h"
#include "toolkit/button.h"
#include "toolkit/check_box.h"
#include "toolkit/icon.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

EmployeeCheckoutDialog::EmployeeCheckoutDialog(QString employeeName, QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _employeeName(std::move(employeeName))
{
    setMaximumDialogWidth(368);
    setDismissible(false);

    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Labels created here without a parent become children of body or frame when they are added to
    // those widgets' layouts.
    _question = new QLabel();
    _question->setWordWrap(true);
    column->addWidget(_question);

    auto *frame = new QFrame();
    frame->setObjectName(QStringLiteral("tasksFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(12, 12, 12, 12);
    frameColumn->setSpacing(4);
    _tasksBox = new toolkit::CheckBox();
    connect(_tasksBox, &QCheckBox::toggled, this,
            [this](bool checked) { _tasksCompleted = checked; });
    frameColumn->addWidget(_tasksBox);
    _hint = new QLabel();
    _hint->setWordWrap(true);
    QFont small = _hint->font();
    // The same 12-pixel font is reused for the note below, so the hint and the note match.
    small.setPixelSize(12);
    _hint->setFont(small);
    // The hint is drawn in the palette's placeholder colour, which sets it apart from the
    // check-box text.
    _hint->setForegroundRole(QPalette::PlaceholderText);
    frameColumn->addWidget(_hint);
    column->addWidget(frame);

    auto *noteRow = new QHBoxLayout();
    noteRow->setSpacing(8);
    _noteIcon = new QLabel();
    noteRow->addWidget(_noteIcon, 0, Qt::AlignTop);
    // Because this dialog is the receiver, the connection ends when the dialog is destroyed. Each
    // theme change repaints the icon with the new SecondaryText colour.
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
            &EmployeeCheckoutDialog::_paintNoteIcon);
    _paintNoteIcon();
    _note = new QLabel();
    _note->setWordWrap(true);
    _note->setFont(small);
    noteRow->addWidget(_note, 1);
    column->addLayout(noteRow);
    setContent(body);

    // Cancel carries an empty QVariant as its result, unlike Check Out's bool.
    _cancel = addButton(QString(), QVariant());
    _checkOut = addActionButton(QString(), toolkit::ButtonStyle::Accent);
    // done receives the bool as it stands when clicked, whether true or false; only Cancel gives
    // no answer.
    connect(_checkOut, &QAbstractButton::clicked, this, [this] { done(_tasksCompleted); });
    _retranslate();
}

void EmployeeCheckoutDialog::_paintNoteIcon()
{
    _noteIcon->setPixmap(toolkit::Icon::pixmap(
        toolkit::IconKind::Information, 16,
        toolkit::Theme::instance().color(toolkit::ColorRole::SecondaryText), devicePixelRatioF()));
}

void EmployeeCheckoutDialog::_retranslate()
{
    const auto text = [this](const char *english) {
        return AppLocalizations::textAt(this, english);
    };
    setTitle(text(QT_TRANSLATE_NOOP("Kivora", "Confirm Check-Out")));
    _question->setText(text(QT_TRANSLATE_NOOP("Kivora", "Are you sure you want to check out?")));
    _tasksBox->setText(text(QT_TRANSLATE_NOOP("Kivora", "All shift tasks completed")));
    _hint->setText(text(QT_TRANSLATE_NOOP(
        "Kivora", "Check this box if you have completed all required tasks for your shift")));
    _note->setText(text(QT_TRANSLATE_NOOP(
        "Kivora", "This checkbox is optional. You can check out without completing tasks.")));
    _cancel->setText(text(QT_TRANSLATE_NOOP("Kivora", "Cancel")));
    _checkOut->setText(text(QT_TRANSLATE_NOOP("Kivora", "Check Out")));
}

void EmployeeCheckoutDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    toolkit::ContentDialog::changeEvent(event);
}
