#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace toolkit {

class Button;

// The header of a page: an optional back button, a title (and an optional secondary line below
// it), and the caller's action widgets at the right.
class PageHeader : public QWidget
{
    Q_OBJECT
public:
    explicit PageHeader(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // The whole title, also while it is shown cut.
    QString title() const;
    // Cuts a title longer than its room with an ellipsis (the whole title as its tooltip); the
    // header then no longer widens for its title.
    void setTitleElided(bool elided);
    // Empty hides the line.
    void setSubtitle(const QString &subtitle);

    // The tooltip names the back action in the caller's language.
    void setBackButtonVisible(bool visible, const QString &toolTip = {});
    bool isBackButtonVisible() const;
    Button *backButton() const { return _back; }

    // The header takes ownership; actions appear left to right in the order added.
    void addAction(QWidget *action);
    void clearActions();

Q_SIGNALS:
    void backClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTitle();

    Button *_back;
    QLabel *_title;
    QLabel *_subtitle;
    QHBoxLayout *_actions;
    QString _fullTitle;
    bool _elided = false;
};

} // namespace toolkit
