#pragma once

#include "toolkit/icon.h"

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace toolkit {

// What a list or page shows when it has nothing: a large muted icon, a title, a message and
// optionally the caller's action (e.g. an "add" button), centred.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyState(std::optional<IconKind> icon = std::nullopt, const QString &title = {},
                        const QString &message = {}, QWidget *parent = nullptr);

    void setIconKind(std::optional<IconKind> icon);
    // Empty hides the title or the message.
    void setTitle(const QString &title);
    void setMessage(const QString &message);
    QString title() const;
    QString message() const;
    // The state takes ownership; null removes the action.
    void setAction(QWidget *action);
    QWidget *action() const { return _action; }

private:
    void restyle();

    QLabel *_icon;
    QLabel *_title;
    QLabel *_message;
    QVBoxLayout *_layout;
    QWidget *_action = nullptr;
    std::optional<IconKind> _kind;
};

} // namespace toolkit
