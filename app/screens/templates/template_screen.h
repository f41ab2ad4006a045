#pragma once

#include <QVariantMap>
#include <QWidget>

class QLabel;
class TemplateGrid;

namespace toolkit {
class PageHeader;
class UrlImage;
} // namespace toolkit

// The dashboard of one template (the route ":templateId" below "/templates"): its preview image
// and name in the header and four section cards; section k goes to "/templates/<id><suffix>"
// carrying the template and its pass layout. A template whose "id" is not a text opens nothing.
class TemplateScreen : public QWidget
{
    Q_OBJECT
public:
    struct Section
    {
        const char *title;
        const char *description;
        const char *routeSuffix;
    };
    static const Section kSections[4];

    TemplateScreen(const QVariantMap &templateMap, const QVariantMap &passTemplate,
                   QWidget *parent = nullptr);

    const QVariantMap &templateMap() const { return _template; }
    const QVariantMap &passTemplate() const { return _passTemplate; }
    toolkit::UrlImage *headerImage() const { return _image; }
    toolkit::PageHeader *header() const { return _header; }
    TemplateGrid *grid() const { return _grid; }
    // Where section `index` goes; empty when the template's id is not a text.
    QString sectionLocation(int index) const;
    // Goes to section `index` (0..3); nothing when the id is not a text.
    void openSection(int index);

private:
    QVariantMap _template;
    QVariantMap _passTemplate;
    toolkit::PageHeader *_header;
    toolkit::UrlImage *_image;
    TemplateGrid *_grid;
};
