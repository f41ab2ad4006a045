#pragma once

#include <QWidget>

namespace toolkit {
class SegmentedTabs;
}

namespace toolkit::gallery {

// The gallery's window: a title bar, a navigation pane and every control of the toolkit in
// cards, with a theme switch in the title bar.
class GalleryWindow : public QWidget
{
    Q_OBJECT
public:
    explicit GalleryWindow(QWidget *parent = nullptr);

    // Opens a dialog and shows stacked info bars over the window, as screens do.
    void showOverlays();
    // Closes what showOverlays() opened.
    void closeOverlays();

    // Renders each theme's scenes into dir as PNG files; false when a file could not be written.
    bool saveScreenshots(const QString &dir);

private:
    void settle();

    SegmentedTabs *_themeTabs;
};

} // namespace toolkit::gallery
