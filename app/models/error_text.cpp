/*
 * Turns a caught or stored failure into display text, decoding what() as UTF-8.
 */
#include "models/error_text.h"

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &failure)
{
    try {
        // Rethrowing lets the catch clauses sort the stored failure by its type.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
