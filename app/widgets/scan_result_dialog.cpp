/*
 * Shows one pass validation result as a dialog. The title widget holds a verdict circle and title,
 * the body holds rows built from _displayDetails through ScanDetailFormatter, and the action row
 * holds a member button and one action button. On the first show two coroutines may start. One
 * bumps the displayed arrivals count once the pass service confirms it; the other asks whether the
 * member has an active employee session. Each checks with a QPointer and isOpen after every await,
 * then changes state and rebuilds rows or buttons. _rebuild, run at construction and on language
 * change, sets the title, rows and buttons. A theme change rebuilds only the rows, and an
 * application-wide event filter closes the dialog on Enter or Space.
 */
#include "widgets/scan_result_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/store_fields.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/icon.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"
#include "utils/date_formatter.h"
#include "widgets/scan_detail_formatter.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

namespace {

const QString kFieldKey = QStringLiteral("fieldKey");
using DetailRow::kValue;
using StoreField::kArrivals;
// A row flag marking the arrivals row whose shown count should go up once the arrival is
// confirmed.
const QString kIncrement = QStringLiteral("shouldIncrementArrivals");
// Pause before the count is updated, so the spinner on the arrivals row is seen.
constexpr std::chrono::milliseconds kArrivalsDelay{100};

QColor green()
{
    return QColor::fromRgba(toolkit::StatusColor::Success);
}
QColor red()
{
    return QColor::fromRgba(toolkit::StatusColor::Error);
}
QColor orange()
{
    return QColor::fromRgba(toolkit::StatusColor::Warning);
}

// Creates a right-aligned, word-wrapped 12 px note in the given colour. It has no parent until a
// layout takes it.
QLabel *smallLine(const QString &text, const QColor &color)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The 80 by 80 verdict circle: tinted fill, a border of the full colour and the icon.
QPixmap verdictCircle(bool valid, qreal ratio)
{
    const QColor color = valid ? green() : red();
    QPixmap pixmap(QSize(80, 80) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = color;
    tint.setAlphaF(0.12);
    p.setBrush(tint);
    p.setPen(QPen(color, 2));
    p.drawEllipse(QRectF(1, 1, 78, 78));
    toolkit::Icon::paint(&p, QRectF(20, 20, 40, 40),
                         valid ? toolkit::IconKind::Checkmark : toolkit::IconKind::ErrorFilled,
                         color);
    return pixmap;
}

} // namespace

// Uses default-constructed Services, so the employee session query goes to whatever those defaults
// provide.
ScanResultDialog::ScanResultDialog(PassValidationResult result,
                                   std::function<void(bool)> onDialogStateChange, QWidget *parent)
    : ScanResultDialog(std::move(result), std::move(onDialogStateChange), Services(), parent)
{}

ScanResultDialog::ScanResultDialog(PassValidationResult result,
                                   std::function<void(bool)> onDialogStateChange, Services services,
                                   QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _result(std::move(result))
    , _onDialogStateChange(std::move(onDialogStateChange))
    , _services(std::move(services))
{
    setMaximumDialogWidth(500);
    setMaximumDialogHeight(600);

    // An empty member id counts as none, so no member button is added for it.
    if (_result.memberId && !_result.memberId->isEmpty()) {
        _memberId = _result.memberId;
        qDebug().noquote() << "Set memberId: " + *_memberId;
    } else {
        qDebug().noquote() << "No valid memberId available in validation result";
    }
    // A working copy: the arrivals update edits these rows, while _result keeps the values as they
    // came.
    _displayDetails = _result.details;

    // The employee test, first match wins; the session query runs once the dialog is shown.
    for (const QVariantMap &row : _result.details) {
        if (!row.contains(kFieldKey))
            continue;
        const QString key = row.value(kFieldKey).toString();
        const QString value = row.value(kValue).toString();
        // Any one of three signs marks an employee scan: the flag row set to "true", a validUntil
        // of "-", or a membership type that mentions "employee".
        if ((key == QLatin1String("isEmployeePass") && value == QLatin1String("true")) ||
            (key == QLatin1String("validUntil") && value == QLatin1String("-")) ||
            (key == QLatin1String("membershipType") &&
             value.toLower().contains(QLatin1String("employee")))) {
            _isEmployeeScan = true;
            break;
        }
    }
    // The session query is needed only for an employee scan that has a member id; in every other
    // case the check counts as done.
    _employeeCheckDone = !(_isEmployeeScan && _result.memberId);

    auto *head = new QWidget();
    auto *headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 8);
    headColumn->setSpacing(12);
    _icon = new QLabel();
    // The pixel ratio is read once here; the circle is not drawn again later.
    _icon->setPixmap(verdictCircle(_result.isValid, devicePixelRatioF()));
    headColumn->addWidget(_icon, 0, Qt::AlignHCenter);
    _title = new QLabel();
    QFont titleFont = _title->font();
    titleFont.setPixelSize(24);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _title->setAlignment(Qt::AlignCenter);
    QPalette palette = _title->palette();
    palette.setColor(QPalette::WindowText, _result.isValid ? green() : red());
    _title->setPalette(palette);
    headColumn->addWidget(_title);
    setTitleWidget(head);

    auto *body = new QWidget();
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    setContent(body);

    if (_memberId) {
        _memberButton = addActionButton(QString());
        _memberButton->setIconKind(toolkit::IconKind::Person);
        connect(_memberButton, &QAbstractButton::clicked, this, [this] { _viewMemberDetails(); });
    }
    // An action button exists only for employee scans or results with a non-empty id;
    // _updateButtons returns early without it.
    if (_isEmployeeScan || (_result.id && !_result.id->isEmpty())) {
        _actionButton = addActionButton(QString(), toolkit::ButtonStyle::Filled);
        connect(_actionButton, &QAbstractButton::clicked, this, [this] { _onAction(); });
    }
    // The time-left colours are taken from the theme when the rows are built.
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
            [this] { _rebuildRows(); });
    // Enter and Space close the dialog whichever of its widgets has the focus.
    qApp->installEventFilter(this);
    _rebuild();
}

QString ScanResultDialog::titleText() const
{
    return _title->text();
}

ScanResultDialog::~ScanResultDialog()
{
    // At shutdown the application object may already be gone, leaving no filter to remove.
    if (qApp)
        qApp->removeEventFilter(this);
}

void ScanResultDialog::showEvent(QShowEvent *event)
{
    // The start hook's asynchronous steps run from the first show, when the dialog is open.
    const bool first = !_started;
    // Set before the base showEvent, so a nested show during it is not taken as the first one.
    _started = true;
    toolkit::ContentDialog::showEvent(event);
    if (!first)
        return;
    // Only the first arrivals row carrying the increment flag is updated.
    for (qsizetype i = 0; i < _displayDetails.size(); ++i) {
        const QVariantMap &row = _displayDetails[i];
        if (row.value(kFieldKey).toString() == kArrivals && row.value(kIncrement).toBool()) {
            toolkit::launch(this, _updateArrivalsDisplay(i));
            break;
        }
    }
    // False only for an employee scan with a member id, so the query below always has an id to
    // use.
    if (!_employeeCheckDone)
        toolkit::launch(this, _checkIfEmployeePass());
}

QCoro::Task<> ScanResultDialog::_updateArrivalsDisplay(qsizetype index)
{
    QPointer<ScanResultDialog> self(this);
    // Makes _rebuildRows put a spinner beside the arrivals value until the update ends.
    _isUpdatingArrivals = true;
    _rebuildRows();
    try {
        co_await toolkit::delay(kArrivalsDelay);
        // After every await the dialog may be destroyed or closed; members are then left alone.
        if (!self || !isOpen())
            co_return;
        // The new count is shown only when the pass service took it.
        bool counted = false;
        // Without a confirmation to wait for, `counted` stays false, and the row gets the "Arrival
        // not counted" note.
        if (_result.arrivalCounted) {
            auto waiting = _result.arrivalCounted->wait();
            counted = co_await std::move(waiting);
            if (!self || !isOpen())
                co_return;
        }
        // The increment flag is removed from the copy written back, so the row no longer asks for
        // an update.
        QVariantMap row = _displayDetails.value(index);
        row.remove(kIncrement);
        const std::optional<ScanDetailFormatter::Arrivals> arrivals =
            ScanDetailFormatter::splitArrivals(row.value(kValue).toString());
        if (!counted) {
            qWarning().noquote() << "ScanResultDialog: The arrival was not counted";
            _arrivalsNotCounted = true;
            _displayDetails[index] = row;
        } else if (arrivals) {
            // Example: "4 / 10", once confirmed, is shown as "5 / 10". A value that does not split
            // is not written back.
            row.insert(kValue,
                       QStringLiteral("%1 / %2").arg(arrivals->used + 1).arg(arrivals->max));
            _displayDetails[index] = row;
        }
    } catch (const std::exception &e) {
        // After a failure the count is left as it was, but the spinner is still removed below.
        qWarning().noquote() << "ScanResultDialog: Error updating arrivals display: " << e.what();
    }
    if (!self || !isOpen())
        co_return;
    _isUpdatingArrivals = false;
    _rebuildRows();
}

QCoro::Task<> ScanResultDialog::_checkIfEmployeePass()
{
    QPointer<ScanResultDialog> self(this);
    bool active = false;
    try {
        // _employeeCheckDone is false only when memberId is set, so dereferencing it here is
        // defined.
        auto asking = _services.employees.hasMemberActiveEmployeeSession(*_result.memberId);
        active = co_await std::move(asking);
    } catch (const std::exception &e) {
        // A failed query leaves `active` false, so the button offers Check In.
        qWarning().noquote() << "Error checking active employee session: " << e.what();
    }
    if (!self || !isOpen())
        co_return;
    _hasActiveEmployeeSession = active;
    _employeeCheckDone = true;
    _updateButtons();
}

bool ScanResultDialog::_isPassFrozen() const
{
    // Only a frozen pass has the row of its real expiry; its frozen row's label is in the
    // language of the scan, so the label is not what tells.
    for (const QVariantMap &row : _displayDetails) {
        if (row.value(kFieldKey).toString() == QLatin1String("actualValidUntil"))
            return true;
    }
    for (const QVariantMap &row : _displayDetails) {
        if (row.value(kFieldKey).toString() == QLatin1String("validFrom") &&
            row.contains(QStringLiteral("timestamp"))) {
            const QDate from =
                QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("timestamp")).toLongLong())
                    .toLocalTime()
                    .date();
            // Compared as local calendar dates, so a pass that starts today is not frozen, but one
            // that starts tomorrow is.
            return DateFormatter::now().toLocalTime().date() < from;
        }
    }
    return false;
}

void ScanResultDialog::_rebuild()
{
    _title->setText(_result.isValid ? Tr::tr("Pass Valid") : Tr::tr("Invalid Pass"));
    _rebuildRows();
    _updateButtons();
}

void ScanResultDialog::_rebuildRows()
{
    // A widget added to the layout of a visible body is shown only on a later turn of the event
    // loop (QLayout's deferred show), after the first paint and after the dialog took its size
    // from a body without it: the dialog drew squeezed for a moment. Shown here at once, the
    // rows count in the size the dialog takes when it opens.
    QWidget *body = _column->parentWidget();
    // Every widget goes through `add`, so it is shown at once whenever the body is already
    // visible.
    const auto add = [this, body](QWidget *widget) {
        _column->addWidget(widget);
        if (body->isVisible())
            widget->show();
    };
    // Empties the column, including the previous stretch; a spacer item has no widget, and
    // deleting null does nothing.
    while (QLayoutItem *item = _column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _rowsBox = nullptr;
    const QList<QVariantMap> rows = ScanDetailFormatter::_getFilteredDetails(_displayDetails, this);
    if (rows.isEmpty()) {
        auto *none = new QLabel(Tr::tr("No additional details"));
        none->setAlignment(Qt::AlignCenter);
        none->setForegroundRole(QPalette::PlaceholderText);
        add(none);
    } else {
        auto *box = new QFrame();
        box->setObjectName(QStringLiteral("scanRows"));
        box->setFrameShape(QFrame::StyledPanel);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(12, 4, 12, 4);
        boxColumn->setSpacing(0);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QVariantMap &row = rows[i];
            const QString key = row.value(kFieldKey).toString();
            auto *line = new QWidget();
            line->setObjectName(QStringLiteral("scanRow"));
            auto *lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 8, 0, 8);
            auto *label = new QLabel(row.value(QStringLiteral("label")).toString());
            label->setObjectName(QStringLiteral("rowLabel"));
            label->setWordWrap(true);
            label->setForegroundRole(QPalette::PlaceholderText);
            lineLayout->addWidget(label, 2, Qt::AlignTop);
            auto *valueColumn = new QVBoxLayout();
            valueColumn->setSpacing(2);
            auto *valueLine = new QHBoxLayout();
            // The spinner from _updateArrivalsDisplay appears only on the arrivals row.
            if (key == kArrivals && _isUpdatingArrivals)
                valueLine->addWidget(new toolkit::ProgressRing(16));
            auto *value = new QLabel(row.value(kValue).toString());
            value->setObjectName(QStringLiteral("rowValue"));
            value->setWordWrap(true);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QFont valueFont = value->font();
            valueFont.setWeight(QFont::DemiBold);
            value->setFont(valueFont);
            valueLine->addWidget(value, 1);
            valueColumn->addLayout(valueLine);
            // Only a validUntil row with a raw timestamp gets the time-left line; its colour comes
            // from DateFormatter, which is why a theme change rebuilds the rows.
            if (key == QLatin1String("validUntil") && row.contains(QStringLiteral("timestamp"))) {
                const TimeLeftResult left = DateFormatter::getFormattedTimeLeft(
                    row.value(QStringLiteral("timestamp")), this);
                valueColumn->addWidget(smallLine(left.text, left.color));
            }
            if (key == kArrivals) {
                if (const auto a =
                        ScanDetailFormatter::splitArrivals(row.value(kValue).toString())) {
                    // Near wins over reached, and the two cannot both hold. Example: "8 / 10" is
                    // near, while "10 / 10" and "12 / 10" are reached.
                    if (ScanDetailFormatter::isNearArrivalLimit(*a))
                        valueColumn->addWidget(smallLine(Tr::tr("Near arrival limit"), orange()));
                    else if (a->used >= a->max)
                        valueColumn->addWidget(smallLine(Tr::tr("Arrival limit reached"), red()));
                }
                if (_arrivalsNotCounted)
                    valueColumn->addWidget(smallLine(Tr::tr("Arrival not counted"), orange()));
            }
            lineLayout->addLayout(valueColumn, 3);
            boxColumn->addWidget(line);
            // Dividers go only between rows, never after the last one.
            if (i + 1 < rows.size()) {
                auto *divider = new QWidget();
                divider->setFixedHeight(1);
                divider->setAutoFillBackground(true);
                QPalette dividerPalette = divider->palette();
                dividerPalette.setColor(QPalette::Window, toolkit::Theme::instance().color(
                                                              toolkit::ColorRole::Divider));
                divider->setPalette(dividerPalette);
                boxColumn->addWidget(divider);
            }
        }
        _rowsBox = box;
        add(box);
    }
    if (_result.scanEventError) {
        auto *warning = smallLine(Tr::tr("This scan was not recorded"), orange());
        warning->setObjectName(QStringLiteral("scanNotRecorded"));
        warning->setAlignment(Qt::AlignCenter);
        add(warning);
    }
    // The stretch keeps the rows at the top when the dialog is taller than its content.
    _column->addStretch(1);
}

void ScanResultDialog::_updateButtons()
{
    if (_memberButton) {
        _memberButton->setText(Tr::tr("Member"));
        _memberButton->setEnabled(!_isProcessing);
    }
    if (!_actionButton)
        return;
    // Busy is cleared before the text and enabled state change, then set again if needed, so the
    // busy text shows over the new label. The QT_TRANSLATE_NOOP markers only mark strings for
    // extraction; Tr::tr translates them here.
    const auto show = [this](const char *text, const QColor &fill, bool busy) {
        _actionButton->setFillColor(fill);
        _actionButton->setBusy(false);
        _actionButton->setText(Tr::tr(text));
        _actionButton->setEnabled(true);
        if (busy)
            _actionButton->setBusy(true, Tr::tr("Processing..."));
    };
    // Precedence: an employee scan decides between Check Out and Check In, then a frozen pass
    // offers Unfreeze, and every other pass offers Renew.
    if (_isEmployeeScan) {
        if (_hasActiveEmployeeSession)
            show(QT_TRANSLATE_NOOP("Kivora", "Check Out"), orange(), _isEmployeeProcessing);
        else
            show(QT_TRANSLATE_NOOP("Kivora", "Check In"), green(), _isEmployeeProcessing);
    } else if (_isPassFrozen()) {
        show(QT_TRANSLATE_NOOP("Kivora", "Unfreeze"), QColor::fromRgba(0xFF0078D4),
             _isProcessing || _isEmployeeProcessing);
    } else {
        show(QT_TRANSLATE_NOOP("Kivora", "Renew"),
             toolkit::Theme::instance().color(toolkit::ColorRole::Accent), _isProcessing);
    }
}

bool ScanResultDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees every key press in the application; it acts only while this dialog is open
    // and the target is the dialog or one of its children.
    if (event->type() == QEvent::KeyPress && isOpen() && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((widget == this || isAncestorOf(widget)) &&
            (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            _closeDialog();
            // The key press is consumed, so a focused button does not also react to the same key.
            return true;
        }
    }
    return toolkit::ContentDialog::eventFilter(watched, event);
}

void ScanResultDialog::changeEvent(QEvent *event)
{
    // Rebuilding the title, rows and buttons picks up the new language, including the row labels.
    if (event->type() == QEvent::LanguageChange)
        _rebuild();
    toolkit::ContentDialog::changeEvent(event);
}
