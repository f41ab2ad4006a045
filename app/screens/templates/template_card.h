#pragma once

#include "screens/templates/hover_card.h"

#include <QVariantMap>

class QLabel;

namespace toolkit {
class Badge;
class Button;
class UrlImage;
} // namespace toolkit

// One template in the grid of the templates screen or the picker: the preview box (the image at
// the template's preview address fitted inside, a ring while it loads, a placeholder icon when
// it fails or there is none), the display name in at most two lines, and by kind either the
// "DEFAULT" badge, the creation date and an edit button (templates screen) or a check mark
// while selected (picker). The card holds a copy of the template map.
class TemplateCard : public HoverCard
{
    Q_OBJECT
public:
    enum class Kind { Templates, Picker };

    // compact: the smaller card of narrow windows (preview 32, texts one point smaller).
    TemplateCard(const QVariantMap &templateMap, Kind kind, bool compact,
                 QWidget *parent = nullptr);

    const QVariantMap &templateMap() const { return _template; }
    // The default (templates screen) or the selected card (picker).
    void setMarked(bool marked);
    toolkit::UrlImage *preview() const { return _preview; }
    QString nameText() const { return _fullName; }
    // Null in the picker.
    toolkit::Badge *defaultBadge() const { return _badge; }
    toolkit::Button *editButton() const { return _edit; }
    // The creation date as shown; empty in the picker.
    QString createdText() const;

Q_SIGNALS:
    void editClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _elideName();
    void _restyleName();

    QVariantMap _template;
    Kind _kind;
    QString _fullName;
    toolkit::UrlImage *_preview;
    QLabel *_placeholder = nullptr;
    QLabel *_name;
    toolkit::Badge *_badge = nullptr;
    QLabel *_created = nullptr;
    toolkit::Button *_edit = nullptr;
    QLabel *_check = nullptr;
};
