#pragma once

// What the widget tests of the administration screens share: a shown root window inside a
// localisation scope, the dialogs and info bars over it, a button found by its text, a fault
// armed on the local backend's switch, and a screenshot saved for review.

#include "devserver_harness.h"
#include "l10n/localization_provider.h"
#include "toolkit/button.h"
#include "toolkit/content_dialog.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace screen_test {

// A window of size with a column layout (no margins) for the screen under test, shown. The
// localisation scope belongs to the window.
inline std::unique_ptr<QWidget> shownWindow(LocalizationProvider *localization, QSize size)
{
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    localization->setLocale(localization->locale());
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

inline toolkit::ContentDialog *topDialog(QWidget *window)
{
    return toolkit::ContentDialog::topDialog(window);
}

// The first button below in whose text is text; null when there is none.
inline toolkit::Button *button(QWidget *in, const QString &text)
{
    for (toolkit::Button *found : in->findChildren<toolkit::Button *>()) {
        if (found->text() == text)
            return found;
    }
    return nullptr;
}

// The newest info bar shown over window, or null.
inline toolkit::InfoBar *lastBar(QWidget *window)
{
    toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(window);
    return host && !host->bars().isEmpty() ? host->bars().last() : nullptr;
}

// Arms one fault of the local backend's test switch (devserver/test_faults.h).
inline bool arm(const QString &serverBaseUrl, const Json &fault)
{
    TestHttp http;
    return http.postJson(serverBaseUrl + QStringLiteral("/__test__/faults"), fault).status == 200;
}

// Saves what window shows as name.png in KIVORA_SCREENSHOT_DIR, or in defaultDir.
inline bool shoot(QWidget *window, const QString &name, const QString &defaultDir)
{
    QString dir = qEnvironmentVariable("KIVORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = defaultDir;
    QDir().mkpath(dir);
    QTest::qWait(50);
    return window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace screen_test
