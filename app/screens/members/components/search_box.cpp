/*
 * Builds a text box with a clear button placed by hand over the box's right end.
 * _updateClearButton() shows and places that button after each text change and whenever the inner
 * line edit moves or resizes. _settingText marks text that code sets, so that change does not
 * reach onSearch.
 */
#include "screens/members/components/search_box.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "toolkit/button.h"
#include "toolkit/text_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

SearchBox::SearchBox(QString searchQuery, std::function<void(const QString &)> onSearch,
                     std::function<void()> onClear, QWidget *parent)
    : QWidget(parent)
    , _controller(new toolkit::TextBox(this))
    , _clearButton(toolkit::Button::iconOnly(toolkit::IconKind::Close, QString(), this))
    , _onSearch(std::move(onSearch))
    , _onClear(std::move(onClear))
{
    setObjectName(QStringLiteral("searchBox"));
    setFixedWidth(kWidth);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _controller->setLeadingIcon(toolkit::IconKind::Search);
    _controller->setText(searchQuery);
    layout->addWidget(_controller);
    // Over the field's right end, inside its frame.
    _clearButton->setObjectName(QStringLiteral("clearSearchButton"));
    _clearButton->setIconPixelSize(12);
    _clearButton->setFixedSize(24, 24);
    // The button is a child of the text box but in no layout, so only _updateClearButton() sets
    // its position.
    _clearButton->setParent(_controller);

    connect(_controller, &toolkit::TextBox::textChanged, this, [this](const QString &text) {
        // Runs for every change, including those made by code, so the button always follows the
        // text.
        _updateClearButton();
        if (_settingText || !_onSearch)
            return;
        _onSearch(text);
    });
    // A submission calls onSearch even when the text has not changed.
    connect(_controller, &toolkit::TextBox::submitted, this, [this] {
        if (_onSearch)
            _onSearch(_controller->text());
    });
    connect(_clearButton, &QAbstractButton::clicked, this, [this] {
        _settingText = true;
        _controller->setText(QString());
        _settingText = false;
        _updateClearButton();
        if (_onClear)
            _onClear();
    });
    if (QLineEdit *line = _controller->lineEdit())
        line->installEventFilter(this);
    _retranslate();
    _updateClearButton();
}

bool SearchBox::eventFilter(QObject *watched, QEvent *event)
{
    // The button is placed by hand, so it has to follow the line edit. Returning the base result
    // lets the event go on as usual.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        _updateClearButton();
    return QWidget::eventFilter(watched, event);
}

void SearchBox::setSearchQuery(const QString &searchQuery)
{
    // The same text skips setText, so there is no change signal and no repositioning.
    if (searchQuery == _controller->text())
        return;
    _settingText = true;
    _controller->setText(searchQuery);
    _settingText = false;
    _updateClearButton();
}

QString SearchBox::text() const
{
    return _controller->text();
}

void SearchBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}

void SearchBox::_retranslate()
{
    _controller->setPlaceholderText(Tr::tr("Search members..."));
}

void SearchBox::_updateClearButton()
{
    _clearButton->setVisible(!_controller->text().isEmpty());
    _clearButton->raise();
    QLineEdit *line = _controller->lineEdit();
    if (!line)
        return;
    // Keep the text clear of the button.
    line->setTextMargins(0, 0, _clearButton->isVisible() ? 24 : 0, 0);
    const QRect frame(line->mapTo(_controller, QPoint(0, 0)), line->size());
    // The button sits two pixels from the right edge, centred vertically. For a line edit at (0,
    // 0) sized 300 by 32, right() is 299, so the button goes to (273, 4).
    _clearButton->move(frame.right() - _clearButton->width() - 2,
                       frame.top() + (frame.height() - _clearButton->height()) / 2);
}
