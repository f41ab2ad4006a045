/*
 * Loads the Croatian catalogue's source and translation pairs, then walks every visible widget
 * under a window, collects the texts it shows and reports language and clipping faults. The
 * constructor fills the lookup tables. allowEnglish adds lasting exemptions, and faults() adds the
 * call's own. For each text, faults() runs _textFaults. It then adds toolkit cut texts, clipped
 * labels, calendars in the wrong locale and dialogs that scroll despite room to grow. Each line is
 * prefixed with the scene and the widget's path. shownTexts uses the same visibility and text
 * rules, with no checks.
 */
#include "shown_text_check.h"

#include "toolkit/badge.h"
#include "toolkit/content_dialog.h"
#include "toolkit/elided_text.h"
#include "toolkit/info_bar.h"
#include "toolkit/segmented_tabs.h"
#include "toolkit/status_dot.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

namespace {

// The catalogue's pieces worth checking inside longer texts: a prefix ("Failed to renew pass: ")
// or suffix (" is required") long enough not to match by chance.
bool isPrefixPiece(const QString &source)
{
    // At least 8 characters and ending in ": ", so "Failed to renew pass: " (22 characters)
    // qualifies, while a short "To: " is ignored as too likely to match by chance.
    return source.size() >= 8 && (source.endsWith(QLatin1String(": ")));
}
bool isSuffixPiece(const QString &source)
{
    // At least 8 characters, a leading space and then a letter: " is required" and " members"
    // qualify, " 5 kg" does not.
    return source.size() >= 8 && source.startsWith(QLatin1Char(' ')) && source.at(1).isLetter();
}

// `piece` ending `text`, or before a closing punctuation mark: how a glued suffix shows
// (" members" in "Total: 5 members", not in "Gym membership" or "for displaying members and").
bool endsWithPiece(const QString &text, const QString &piece)
{
    // Tries every occurrence, not just the first, because an early match inside a word must not
    // hide a later glued one. "Total: 5 members" gives at=8, end=16=size, which is a match. In
    // "Gym membership", " members" is found at 3, but end=11 is 'h', so it is skipped.
    for (qsizetype at = text.indexOf(piece); at >= 0; at = text.indexOf(piece, at + 1)) {
        const qsizetype end = at + piece.size();
        // end >= size means the piece closes the text; otherwise only one of these punctuation
        // marks may follow it.
        if (end >= text.size() || QStringLiteral(".,:;!?)").contains(text.at(end)))
            return true;
    }
    return false;
}

// The widget and at most three ancestors, outermost first, each as its class name or
// Class#objectName, joined by '/'. Deeper ancestors are dropped to keep fault lines short.
QString where(const QWidget *widget)
{
    QStringList path;
    for (const QWidget *w = widget; w && path.size() < 4; w = w->parentWidget()) {
        path.prepend(w->objectName().isEmpty()
                         ? QString::fromLatin1(w->metaObject()->className())
                         : QStringLiteral("%1#%2").arg(
                               QString::fromLatin1(w->metaObject()->className()), w->objectName()));
    }
    return path.join(QLatin1Char('/'));
}

// Rich text is reduced to what the user reads, so tags and entities never reach the catalogue
// comparison. AutoText uses Qt's mightBeRichText guess to decide whether to parse.
QString plain(const QLabel *label)
{
    const QString text = label->text();
    if (label->textFormat() == Qt::PlainText ||
        (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    return QTextDocumentFragment::fromHtml(text).toPlainText();
}

// Shown: visible up to the window, and not squeezed to nothing.
bool shown(const QWidget *widget)
{
    // isVisible is false when any ancestor is hidden, so pages and dialogs that are not on screen
    // are skipped as a whole.
    return widget->isVisible() && widget->width() > 0 && widget->height() > 0;
}

// The first matching cast wins, so each widget contributes texts of one kind only.
QStringList textsOf(const QWidget *w)
{
    QStringList texts;
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        texts << plain(label);
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        texts << button->text();
    } else if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
        // A line edit's own text is the user's input, so only the placeholder is checked, and only
        // while it is showing.
        if (edit->text().isEmpty())
            texts << edit->placeholderText();
    } else if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
        // A negative current index means nothing is chosen, so the combo shows its placeholder
        // instead.
        texts << (combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText());
    } else if (const auto *badge = qobject_cast<const toolkit::Badge *>(w)) {
        texts << badge->text();
    } else if (const auto *dot = qobject_cast<const toolkit::StatusDot *>(w)) {
        texts << dot->text();
    } else if (const auto *tabs = qobject_cast<const toolkit::SegmentedTabs *>(w)) {
        texts << tabs->items();
    } else if (const auto *bar = qobject_cast<const toolkit::InfoBar *>(w)) {
        texts << bar->title() << bar->message();
    }
    // Drops empty texts, such as an unset placeholder or title, so they are never looked up or
    // measured.
    texts.removeAll(QString());
    return texts;
}

// Returns a description of how much room a label lacks, or an empty string. Labels showing a
// pixmap are skipped, since their text is not what is drawn.
QString labelCut(const QLabel *label)
{
    const QString text = plain(label);
    if (text.isEmpty() || !label->pixmap().isNull())
        return {};
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
        // The height the label's wrapped text needs at its current width, allowing 1 px of
        // rounding: needing 40 with 39 px is accepted, with 38 px it is reported.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + 1)
            return QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height());
        return {};
    }
    // horizontalAdvance measures one line, so unwrapped multi-line text cannot be judged this way
    // and is left alone.
    if (text.contains(QLatin1Char('\n')))
        return {};
    const int needed = label->fontMetrics().horizontalAdvance(text);
    // Compared with the contents rectangle, which excludes margins and frame: 205 px of text in
    // 200 px gives "needs 205 px of width, has 200".
    if (needed > room.width() + 1)
        return QStringLiteral("needs %1 px of width, has %2").arg(needed).arg(room.width());
    return {};
}

const QRegularExpression &englishDate()
{
    // Built once on first use and then shared across calls.
    static const QRegularExpression re(QStringLiteral(
        "\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \\d{1,2}, \\d{4}|"
        "\\b\\d{1,2}/\\d{1,2}/\\d{2,4}\\b|\\b\\d{1,2}:\\d{2}\\s?[AP]M\\b|"
        "\\b(January|February|March|April|June|July|August|September|October|November|"
        "December|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)\\b"));
    return re;
}

const QRegularExpression &croatianDate()
{
    static const QRegularExpression re(QStringLiteral(
        "\\b\\d{1,2}\\. ?(sij|velj|ožu|tra|svi|lip|srp|kol|ruj|lis|stu|pro)|"
        "\\b\\d{1,2}\\. ?\\d{1,2}\\. ?\\d{4}\\.|"
        "\\b(siječanj|veljača|ožujak|travanj|svibanj|lipanj|srpanj|kolovoz|rujan|listopad|"
        "studeni|prosinac|ponedjeljak|utorak|srijeda|četvrtak|petak|subota|nedjelja)\\b"));
    return re;
}

} // namespace

ShownTextCheck::ShownTextCheck(const QString &tsFile, QString language)
    : _language(std::move(language))
{
    QFile file(tsFile);
    // A missing or unreadable file leaves every table empty, so loaded() returns false.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    // Kept across iterations, so each translation element pairs with the most recent source
    // element before it.
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
            _sources.insert(source);
        } else if (xml.name() == QLatin1String("translation")) {
            const QString translation =
                xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            // Empty, unchanged or multi-line translations never enter the tables, so they can
            // never be reported in either language.
            if (!translation.isEmpty() && translation != source &&
                !translation.contains(QLatin1Char('\n'))) {
                // A source that appears twice keeps its last translation.
                _translation.insert(source, translation);
                _croatian.insert(translation);
            }
        }
    }
}

void ShownTextCheck::allowEnglish(const QStringList &sources)
{
    for (const QString &source : sources)
        _allowed.insert(source);
}

// Static, with no catalogue needed. It returns each visible text paired with where() of its
// widget, in findChildren order.
QList<QPair<QString, QString>> ShownTextCheck::shownTexts(QWidget *top)
{
    QList<QPair<QString, QString>> result;
    const QList<QWidget *> widgets = top->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (!shown(w))
            continue;
        for (const QString &text : textsOf(w))
            result.append({text, where(w)});
    }
    return result;
}

QStringList ShownTextCheck::_textFaults(const QString &text, const QSet<QString> &allowed) const
{
    QStringList faults;
    // In an "hr" run, an English text is a fault only when the catalogue translates it;
    // untranslated English is accepted.
    if (_language == QLatin1String("hr")) {
        if (_translation.contains(text) && !allowed.contains(text))
            faults << QStringLiteral("in English: \"%1\" (Croatian \"%2\")")
                          .arg(text, _translation.value(text));
        // Every text is compared with every catalogue source, so the cost grows with both counts.
        for (auto it = _translation.cbegin(); it != _translation.cend(); ++it) {
            const QString &source = it.key();
            // An exact match was already reported above, and allowed sources are exempt as pieces
            // too.
            if (source == text || allowed.contains(source))
                continue;
            if ((isPrefixPiece(source) && text.startsWith(source)) ||
                (isSuffixPiece(source) && endsWithPiece(text, source)))
                faults << QStringLiteral("English piece \"%1\" in \"%2\"").arg(source, text);
        }
        // Only the first date match in a text is reported.
        if (const auto match = englishDate().match(text); match.hasMatch())
            faults
                << QStringLiteral("English date form \"%1\" in \"%2\"").arg(match.captured(), text);
    } else {
        // A Croatian text that is also some entry's English source is accepted, since it can be
        // correct English.
        if (_croatian.contains(text) && !_sources.contains(text))
            faults << QStringLiteral("in Croatian: \"%1\"").arg(text);
        if (const auto match = croatianDate().match(text); match.hasMatch())
            faults << QStringLiteral("Croatian date form \"%1\" in \"%2\"")
                          .arg(match.captured(), text);
    }
    return faults;
}

QStringList ShownTextCheck::faults(QWidget *top, const QString &scene,
                                   const QStringList &alsoEnglish) const
{
    // A copy, so alsoEnglish exempts texts only for this call and never changes _allowed.
    QSet<QString> allowed = _allowed;
    for (const QString &source : alsoEnglish)
        allowed.insert(source);
    QStringList faults;
    auto add = [&](const QWidget *w, const QString &fault) {
        faults << QStringLiteral("%1: %2 at %3").arg(scene, fault, where(w));
    };
    const QList<QWidget *> widgets = top->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (!shown(w))
            continue;
        for (const QString &text : textsOf(w)) {
            for (const QString &fault : _textFaults(text, allowed))
                add(w, fault);
        }
        // Each string toolkit::cutTexts returns for this widget is reported as cut short.
        for (const QString &cut : toolkit::cutTexts(w))
            add(w, QStringLiteral("cut short: \"%1\"").arg(cut));
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            // Labels inside a control that elides by itself are checked by the control.
            if (const QString cut = labelCut(label); !cut.isEmpty())
                add(w, QStringLiteral("label \"%1\" clipped: %2").arg(plain(label), cut));
        }
        if (const auto *calendar = qobject_cast<const QCalendarWidget *>(w)) {
            // The calendar must be Croatian in an "hr" run and must not be Croatian otherwise; any
            // other language passes in an "en" run.
            const bool croatian = calendar->locale().language() == QLocale::Croatian;
            if (croatian != (_language == QLatin1String("hr")))
                add(w, QStringLiteral("calendar in %1")
                           .arg(QLocale::languageToString(calendar->locale().language())));
        }
        if (const auto *dialog = qobject_cast<const toolkit::ContentDialog *>(w)) {
            const auto *scroll = dialog->findChild<QScrollArea *>();
            // Without a parent the window room is 0, so room is 0 and the dialog is never
            // reported.
            const int window = dialog->parentWidget() ? dialog->parentWidget()->height() - 48 : 0;
            const int room = std::min(window, dialog->maximumDialogHeight());
            // 8 px of slack. For example, an 800 px window gives 752, a 700 px maximum makes room
            // 700, and a 600 px dialog that scrolls is reported because 608 < 700.
            if (scroll && scroll->verticalScrollBar()->isVisible() && dialog->height() + 8 < room)
                add(w, QStringLiteral("dialog body scrolls at %1 px of %2 px room")
                           .arg(dialog->height())
                           .arg(room));
        }
    }
    // The same fault at the same path, for example from repeated texts, is kept once.
    faults.removeDuplicates();
    return faults;
}
