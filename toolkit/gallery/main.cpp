/*
 * Shows the gallery window at 1580×1180 in the theme chosen on the command line; with a
 * screenshots folder it instead saves screenshots shortly after start, quits, and returns 0 on
 * success or 1 on failure.
 */
#include "toolkit/gallery/gallery_window.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

// toolkit-gallery [--dark] [--screenshots DIR]
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption dark("dark", "Start in the dark theme.");
    const QCommandLineOption shots("screenshots", "Write PNG screenshots into DIR and exit.",
                                   "DIR");
    parser.addOption(dark);
    parser.addOption(shots);
    parser.process(app);

    // Set before the window is built, so its theme tabs start on the matching side.
    toolkit::Theme::instance().setMode(parser.isSet(dark) ? toolkit::ThemeMode::Dark
                                                          : toolkit::ThemeMode::Light);
    toolkit::gallery::GalleryWindow window;
    window.resize(1580, 1180);
    window.show();
    if (!parser.isSet(shots)) {
        return app.exec();
    }
    // Stays 1 unless the timed save succeeds.
    int status = 1;
    // After the first frames, so the window has its size and every control painted once.
    QTimer::singleShot(200, &window, [&] {
        status = window.saveScreenshots(parser.value(shots)) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
