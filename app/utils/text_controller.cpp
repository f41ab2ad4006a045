/*
 * Holds one input's text and emits textChanged only when setText receives a different value.
 */
#include "utils/text_controller.h"

TextController::TextController(QString text, QObject *parent)
    : QObject(parent)
    , _text(std::move(text))
{}

void TextController::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    Q_EMIT textChanged(_text);
}
