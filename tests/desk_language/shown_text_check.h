#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

// What a desk user reads on a window, checked against the Croatian catalogue: every text shown
// by a visible widget (labels, buttons, boxes' placeholders, combo boxes, badges, tabs, info
// bars), where it is, and the faults a language check looks for. Test support; UI thread only.
class ShownTextCheck
{
public:
    // `tsFile`: the catalogue source (kivora_hr.ts); `language`: "en" or "hr", the run's.
    ShownTextCheck(const QString &tsFile, QString language);

    bool loaded() const { return !_translation.isEmpty(); }

    // English sources that are shown in English in both languages by design, although the
    // catalogue translates the same words elsewhere.
    void allowEnglish(const QStringList &sources);

    // Every fault under `top` (a window), one line each, prefixed by `scene`:
    // - hr: a text (or a text's leading or trailing piece) the catalogue translates, in English;
    // - en: a Croatian translation shown in place of its English source;
    // - a date written in the other language's form (month names, numeric order);
    // - a text shown cut: elided by a toolkit control, a single-line label narrower than its
    //   text, a word-wrapped label lower than its lines, a dialog whose body scrolls although
    //   the window leaves it room to grow.
    // `alsoEnglish`: sources shown in English in both languages on this scene only.
    QStringList faults(QWidget *top, const QString &scene,
                       const QStringList &alsoEnglish = {}) const;

    // The visible texts under `top` with where they are (for a failure message).
    static QList<QPair<QString, QString>> shownTexts(QWidget *top);

private:
    QStringList _textFaults(const QString &text, const QSet<QString> &allowed) const;

    QString _language;
    QHash<QString, QString> _translation; // English source -> Croatian, where they differ
    QSet<QString> _croatian;              // translations that differ from their source
    QSet<QString> _sources;
    QSet<QString> _allowed;
};
