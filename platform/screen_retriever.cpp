/*
 * Turns the answers of the host's screen retriever channel into Display values and cursor points.
 * Each public call awaits callPlugin on the one channel and then reads the answer map with small
 * helpers that accept absent keys. A missing size, point or text gives an empty value, and a
 * missing scale factor leaves the Display default of 1. getAllDisplays reads the "displays" list
 * and maps its entries in order.
 */
#include "platform/screen_retriever.h"

#include "platform/channel_call.h"

namespace platform {

namespace {

// A null pointer means the key was absent, and it gives an empty size instead of a failure.
QSizeF sizeOf(const engine::EncodableValue *value)
{
    if (!value)
        return {};
    return QSizeF(numberValue(value->find("width")), numberValue(value->find("height")));
}

QPointF pointOf(const engine::EncodableValue *value)
{
    if (!value)
        return {};
    return QPointF(numberValue(value->find("dx")), numberValue(value->find("dy")));
}

QString textOf(const engine::EncodableValue *value)
{
    // An absent key and a value that is not a string both give an empty QString.
    const std::string *text = value ? value->getIf<std::string>() : nullptr;
    return text ? QString::fromStdString(*text) : QString();
}

Display displayOf(const engine::EncodableValue &value)
{
    Display display;
    display.id = textOf(value.find("id"));
    display.name = textOf(value.find("name"));
    display.size = sizeOf(value.find("size"));
    display.visiblePosition = pointOf(value.find("visiblePosition"));
    display.visibleSize = sizeOf(value.find("visibleSize"));
    // The scale factor is set only when the key is present, so an answer without it keeps the
    // default of 1.
    if (const engine::EncodableValue *scale = value.find("scaleFactor"))
        display.scaleFactor = numberValue(scale);
    return display;
}

} // namespace

ScreenRetriever::ScreenRetriever(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
{}

QCoro::Task<Display> ScreenRetriever::getPrimaryDisplay()
{
    auto call = callPlugin(_channel, "getPrimaryDisplay");
    const engine::EncodableValue value = co_await std::move(call);
    co_return displayOf(value);
}

QCoro::Task<QList<Display>> ScreenRetriever::getAllDisplays()
{
    auto call = callPlugin(_channel, "getAllDisplays");
    const engine::EncodableValue value = co_await std::move(call);
    QList<Display> displays;
    const engine::EncodableValue *list = value.find("displays");
    // When "displays" is absent or is not a list, the result is an empty list rather than an
    // error.
    if (const auto *items = list ? list->getIf<engine::EncodableList>() : nullptr) {
        for (const engine::EncodableValue &item : *items)
            displays.append(displayOf(item));
    }
    co_return displays;
}

QCoro::Task<QPointF> ScreenRetriever::getCursorScreenPoint()
{
    auto call = callPlugin(_channel, "getCursorScreenPoint");
    const engine::EncodableValue value = co_await std::move(call);
    // The cursor answer is itself the map with "dx" and "dy", not nested under a key.
    co_return pointOf(&value);
}

} // namespace platform
