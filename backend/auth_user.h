#pragma once

#include <QString>

namespace backend {

// The signed-in login as the authentication service knows it.
struct AuthUser
{
    QString uid;
    QString email;
    QString displayName;

    friend bool operator==(const AuthUser &, const AuthUser &) = default;
};

} // namespace backend
