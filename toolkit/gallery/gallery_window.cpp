/*
 * Builds the gallery window: a title bar with Light/Dark tabs, a navigation pane, and a scrolling
 * grid of the section builders' widgets. The theme tabs and Theme stay in step both ways, with a
 * signal blocker stopping a loop. For unattended runs, saveScreenshots switches theme, waits
 * through settle(), grabs the window, opens overlays with showOverlays(), grabs again and undoes
 * them with closeOverlays(), once per theme.
 */
#include "toolkit/gallery/gallery_window.h"

#include "toolkit/avatar.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/content_dialog.h"
#include "toolkit/gallery/gallery_sections.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/line_chart.h"
#include "toolkit/navigation_pane.h"
#include "toolkit/segmented_tabs.h"
#include "toolkit/text_box.h"
#include "toolkit/theme.h"
#include "toolkit/title_bar.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace toolkit::gallery {

GalleryWindow::GalleryWindow(QWidget *parent)
    : QWidget(parent)
    , _themeTabs(new SegmentedTabs({"Light", "Dark"}))
{
    setWindowTitle("Toolkit gallery");
    // Paints its background with the palette's window colour.
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *title = new TitleBar;
    title->setTitle("Toolkit gallery");
    title->setMenuToolTip("Menu");
    title->setCaptionButtonsVisible(false);
    title->addTrailingWidget(_themeTabs);
    outer->addWidget(title);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    auto *pane = new NavigationPane;
    pane->setItems({{IconKind::Search, "Controls"},
                    {IconKind::People, "People"},
                    {IconKind::Chart, "Charts"},
                    {IconKind::Settings, "Settings"}});
    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->addWidget(new Avatar("KD"));
    footerRow->addWidget(new QLabel("Signed-in user"), 1);
    pane->setFooterHeader(footer);
    pane->setFooterEntries({{IconKind::Settings, "Preferences", {}},
                            {IconKind::SignOut, "Sign out", QColor::fromRgba(StatusColor::Error)}});
    pane->setFooterExpanded(true);
    pane->setSelectedIndex(0);
    // Clicking an item selects it; nothing else reacts to the pane.
    connect(pane, &NavigationPane::itemClicked, pane, &NavigationPane::setSelectedIndex);
    body->addWidget(pane);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(24, 16, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Cards of one grid row share its height; their content stays at the top.
    const auto place = [grid](QWidget *section, int row, int column) {
        // Only Card sections get the stretch; tableSection's RowTable fails the cast and is added
        // as is.
        if (auto *card = qobject_cast<Card *>(section)) {
            card->contentLayout()->addStretch(1);
        }
        grid->addWidget(section, row, column);
    };
    // The page header spans all three columns of row 0.
    grid->addWidget(pageSection(), 0, 0, 1, 3);
    place(buttonsSection(), 1, 0);
    place(inputsSection(), 1, 1);
    place(choicesSection(), 1, 2);
    place(infoBarSection(), 2, 0);
    place(tagsSection(), 2, 1);
    place(progressSection(), 2, 2);
    place(tableSection(), 3, 0);
    place(emptyStateSection(), 3, 1);
    place(chartSection(), 3, 2);
    for (int column = 0; column < 3; ++column) {
        grid->setColumnStretch(column, 1);
    }
    // Row 4 is empty and takes all spare height, so rows 0 to 3 keep their natural height at the
    // top.
    grid->setRowStretch(4, 1);
    scroll->setWidget(content);
    body->addWidget(scroll, 1);

    // Index 1 is Dark and 0 Light, matching the tab order.
    _themeTabs->setCurrentIndex(Theme::instance().isDark() ? 1 : 0);
    connect(_themeTabs, &SegmentedTabs::currentChanged, this, [](int index) {
        Theme::instance().setMode(index == 1 ? ThemeMode::Dark : ThemeMode::Light);
    });
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        // Blocked so that syncing the tab does not emit currentChanged and call setMode again.
        QSignalBlocker block(_themeTabs);
        _themeTabs->setCurrentIndex(Theme::instance().isDark() ? 1 : 0);
    });
}

void GalleryWindow::showOverlays()
{
    auto *dialog = new ContentDialog;
    dialog->setTitle("Delete the item?");
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel("This cannot be undone. Type a reason to continue.");
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *reason = new TextBox;
    reason->setPlaceholderText("Reason");
    layout->addWidget(reason);
    dialog->setContent(body);
    dialog->addButton("Delete", true, ButtonStyle::Destructive);
    dialog->addButton("Cancel", false);
    dialog->open(this);
    // The chart's hover tooltip, as the pointer over a point shows it.
    if (auto *chart = findChild<LineChart *>(); chart && chart->points().size() > 8) {
        // Only when the chart has more than eight points; the ninth point's position is used.
        const QPointF at = chart->pointPosition(8);
        // A synthetic move with no buttons, sent synchronously, as if the pointer rested on that
        // point.
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &move);
    }
    // A zero duration for both bars; closeOverlays closes them itself by emitting closeRequested.
    const std::chrono::milliseconds forever{0};
    InfoBarHost::display(this, InfoSeverity::Success, "Saved", "The item was saved.", forever);
    InfoBarHost::display(this, InfoSeverity::Warning, "Offline",
                         "Changes will be sent when the connection is back.", forever);
}

void GalleryWindow::closeOverlays()
{
    if (auto *chart = findChild<LineChart *>()) {
        // A Leave event ends the synthetic hover.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chart, &leave);
    }
    for (ContentDialog *dialog : ContentDialog::openDialogs(this)) {
        dialog->reject();
    }
    if (InfoBarHost *host = InfoBarHost::find(this)) {
        for (InfoBar *bar : host->bars()) {
            Q_EMIT bar->closeRequested();
        }
    }
    // Lets the closes, deletions and fades finish before the next grab.
    settle();
}

void GalleryWindow::settle()
{
    // Layouts, deferred deletes and fade-ins run on the event loop; give them a moment.
    QElapsedTimer clock;
    clock.start();
    // Pumps the loop for 400 ms in passes of at most 50 ms; deferred deletes are flushed by hand
    // each pass because processEvents can leave them queued.
    while (clock.elapsed() < 400) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool GalleryWindow::saveScreenshots(const QString &dir)
{
    // Fails before any theme change if the folder cannot be made.
    if (!QDir().mkpath(dir)) {
        return false;
    }
    bool ok = true;
    // Light first, then Dark; the theme is left in Dark afterwards.
    for (const auto &[mode, name] :
         {std::pair{ThemeMode::Light, "light"}, std::pair{ThemeMode::Dark, "dark"}}) {
        Theme::instance().setMode(mode);
        settle();
        // ok comes last so a failed save does not skip later saves; the files are
        // controls-<theme>.png and overlays-<theme>.png.
        ok = grab().save(QDir(dir).filePath(QStringLiteral("controls-%1.png").arg(name))) && ok;
        showOverlays();
        settle();
        ok = grab().save(QDir(dir).filePath(QStringLiteral("overlays-%1.png").arg(name))) && ok;
        closeOverlays();
    }
    return ok;
}

} // namespace toolkit::gallery
