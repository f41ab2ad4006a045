#pragma once

#include <QWidget>

#include <functional>

namespace toolkit {
class Button;
class TextBox;
} // namespace toolkit

// The members list's search field: one line, 300 wide, a search icon in front, the
// placeholder "Search members...", and a clear button (a cross) at its end while its text is
// not empty. Every change of the text and every submission call `onSearch` with the whole text;
// the clear button empties the field and calls `onClear` (once, without `onSearch`).
class SearchBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    SearchBox(QString searchQuery, std::function<void(const QString &)> onSearch,
              std::function<void()> onClear, QWidget *parent = nullptr);

    // The page's rebuild: a query other than the field's text replaces the text (without
    // calling onSearch).
    void setSearchQuery(const QString &searchQuery);
    QString text() const;

    toolkit::TextBox *textBox() const { return _controller; }
    toolkit::Button *clearButton() const { return _clearButton; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _retranslate();
    void _updateClearButton();

    toolkit::TextBox *_controller;
    toolkit::Button *_clearButton;
    std::function<void(const QString &)> _onSearch;
    std::function<void()> _onClear;
    bool _settingText = false;
};
