#pragma once

#include <QString>

#include <exception>

// The text of a caught failure as log lines and failure messages show it: the exception's own
// text, which for AppException and BackendException is their toString().
QString errorText(const std::exception &error);

// The same for a stored failure; a failure that is no std::exception reads "unknown error".
QString errorText(const std::exception_ptr &failure);
