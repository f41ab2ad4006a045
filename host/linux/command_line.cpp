/*
 * Turns the program's arguments into UTF-8 texts, one for each position.
 */
#include "host/linux/command_line.h"

#include <QByteArray>
#include <QStringDecoder>

std::string ToUtf8(const char *argument)
{
    if (!argument)
        return {};
    QByteArray bytes(argument);
    // The decoded text is thrown away; only the error flag matters. A valid argument is returned
    // as its original bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return decoder.hasError() ? std::string() : bytes.toStdString();
}

std::vector<std::string> CommandLineArgumentsUtf8(int argc, char **argv)
{
    std::vector<std::string> arguments;
    // Starting at 1 skips the program path. A null argv gives argc - 1 empty texts.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(ToUtf8(argv ? argv[i] : nullptr));
    return arguments;
}
