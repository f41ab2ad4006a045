#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace toolkit {
class Button;
class ComboBox;
class PageHeader;
class TextBox;
} // namespace toolkit

// The page of "/campaigns": a push message (title and content) to every holder of a pass of
// one template, sent through the pass web API with the account's key. The template chooser
// lists every template of the templates provider and follows it live; the choice is kept by
// template id and dropped when that template leaves the list, so a template deleted elsewhere
// cannot be published to. The form is cleared after a send and kept after a failure.
class CampaignsScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTitleMaxLength = 50;

    explicit CampaignsScreen(QWidget *parent = nullptr);

    toolkit::ComboBox *templateBox() const { return _templateBox; }
    toolkit::TextBox *titleField() const { return _title; }
    toolkit::TextBox *contentField() const { return _content; }
    toolkit::Button *publishButton() const { return _publish; }
    const std::optional<QString> &selectedTemplateId() const { return _selectedTemplateId; }
    bool isPublishing() const { return _isPublishing; }

    // What choosing an entry of the template box does; an id that is not listed clears it.
    void selectTemplate(const std::optional<QString> &templateId);
    // "/api/template/" + the id as one percent-encoded path segment + "/notification".
    static QString notificationPath(const QString &templateId);

    QCoro::Task<> _publishNotification();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _rebuildTemplates();
    void _updatePublishButton();
    void _retranslate();

    std::optional<QString> _selectedTemplateId;
    bool _isPublishing = false;

    toolkit::PageHeader *_header;
    QLabel *_heading;
    QLabel *_templateLabel;
    toolkit::ComboBox *_templateBox;
    QLabel *_titleLabel;
    toolkit::TextBox *_title;
    QLabel *_contentLabel;
    toolkit::TextBox *_content;
    QLabel *_guidelinesTitle;
    QLabel *_guidelines;
    toolkit::Button *_publish;
};
