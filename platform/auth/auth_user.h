#pragma once

#include <QString>

namespace platform {

// The signed-in login.
struct AuthUser
{
    QString uid;
    QString email;
    QString displayName;

    friend bool operator==(const AuthUser &, const AuthUser &) = default;
};

} // namespace platform
