/*
 * Cuts a text at the right to fit a pixel width and records, in a string-list dynamic property on
 * the painting widget, which texts it last had to cut; cutTexts reads that list back.
 */
#include "toolkit/elided_text.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace toolkit {

namespace {

constexpr const char *kCutTexts = "toolkitCutTexts";

} // namespace

QString elidedText(const QWidget *owner, const QFontMetrics &metrics, const QString &text,
                   int width)
{
    const bool fits = metrics.horizontalAdvance(text) <= width;
    if (owner) {
        QStringList cut = owner->property(kCutTexts).toStringList();
        const bool noted = cut.contains(text);
        // The property is rewritten only when a text's membership changes, so repeated paints of
        // the same text cost just a lookup.
        if (!fits && !noted) {
            cut.append(text);
            const_cast<QWidget *>(owner)->setProperty(kCutTexts, cut);
        } else if (fits && noted) {
            cut.removeAll(text);
            const_cast<QWidget *>(owner)->setProperty(kCutTexts, cut);
        }
    }
    return fits ? text : metrics.elidedText(text, Qt::ElideRight, width);
}

QStringList cutTexts(const QWidget *widget)
{
    return widget ? widget->property(kCutTexts).toStringList() : QStringList();
}

} // namespace toolkit
