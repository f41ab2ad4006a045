#include "l10n/app_localizations.h"
#include "l10n/localization_provider.h"
#include "l10n/localization_scope.h"

#include <QEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A widget written the way screens are: texts set in retranslate(), again on LanguageChange.
class TrayMenuPreview : public QWidget
{
public:
    explicit TrayMenuPreview(QWidget *parent = nullptr)
        : QWidget(parent)
        , show(new QLabel(this))
        , exit(new QLabel(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(show);
        layout->addWidget(exit);
    }

    QLabel *const show;
    QLabel *const exit;

    void retranslate()
    {
        // The scope's messages object for one label, the installed catalogue for the other.
        const AppLocalizations *messages = AppLocalizations::of(this);
        show->setText(messages ? messages->text("Show") : QStringLiteral("Show"));
        exit->setText(AppLocalizations::tr("Exit"));
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(event);
    }
};

} // namespace

class TestLanguageSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shownTextsFollowTheLanguage()
    {
        LocalizationProvider provider;
        QWidget root;
        new LocalizationScope(&root, &provider);
        auto *preview = new TrayMenuPreview(&root);
        preview->retranslate();
        root.show();
        QCOMPARE(preview->show->text(), QStringLiteral("Show"));
        QCOMPARE(AppLocalizations::of(preview)->localeName(), QStringLiteral("en"));

        provider.setLocale(AppLocale("hr"));
        QCOMPARE(AppLocalizations::of(preview)->localeName(), QStringLiteral("hr"));
        QTRY_COMPARE(preview->show->text(), QStringLiteral("Prikaži"));
        QTRY_COMPARE(preview->exit->text(), QStringLiteral("Izađi"));
        QCOMPARE(root.locale().language(), QLocale::Croatian);

        provider.setLocale(AppLocale("en"));
        QTRY_COMPARE(preview->show->text(), QStringLiteral("Show"));
        QTRY_COMPARE(preview->exit->text(), QStringLiteral("Exit"));
    }

    void widgetsOutsideAScopeHaveNoMessages()
    {
        QWidget lonely;
        QLabel child(&lonely);
        QCOMPARE(AppLocalizations::of(&child), nullptr);
        QCOMPARE(AppLocalizations::of(nullptr), nullptr);
    }

    void nearestScopeWins()
    {
        LocalizationProvider english;
        LocalizationProvider croatian;
        croatian.setLocale(AppLocale("hr"));
        QWidget root;
        new LocalizationScope(&root, &english);
        auto *inner = new QWidget(&root);
        new LocalizationScope(inner, &croatian);
        auto *leaf = new QLabel(inner);
        QCOMPARE(AppLocalizations::of(leaf)->localeName(), QStringLiteral("hr"));
        QCOMPARE(AppLocalizations::of(&root)->localeName(), QStringLiteral("en"));
    }
};

QTEST_MAIN(TestLanguageSwitch)
#include "test_language_switch.moc"
