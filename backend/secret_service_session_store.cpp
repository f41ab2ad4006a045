/*
 * Keeps the session blob in the Secret Service through libsecret's synchronous password calls.
 * Each item is found by one string attribute, "session", set to the store's key. load, save and
 * clear each build that attribute from the key and pass it with the shared schema. Failures are
 * logged and then absorbed as empty or false results.
 */
#include "backend/secret_service_session_store.h"

#include <QtGlobal>

#include <libsecret/secret.h>

namespace backend {

namespace {

// The schema is built once and shared by every call. Its attribute list ends at the entry whose
// name is null.
const SecretSchema *schema()
{
    static const SecretSchema value = {
        "io.kivora.desk.Session",
        SECRET_SCHEMA_NONE,
        {{"session", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

// Takes ownership of `error` and frees it. A null error is logged as "unknown".
void logError(const char *what, GError *error)
{
    // Never the secret itself: only that the store failed and why.
    qWarning("backend: secret store %s failed: %s", what, error ? error->message : "unknown");
    if (error)
        g_error_free(error);
}

} // namespace

SecretServiceSessionStore::SecretServiceSessionStore(QString key)
    : _key(std::move(key))
{
}

bool SecretServiceSessionStore::available()
{
    // Without a session bus address, no D-Bus connection is even tried.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        if (error)
            g_error_free(error);
        return false;
    }
    // Only the service's presence matters, so the reference from the probe is dropped at once.
    g_object_unref(service);
    return true;
}

std::optional<QByteArray> SecretServiceSessionStore::load()
{
    GError *error = nullptr;
    const QByteArray key = _key.toUtf8();
    // The key's UTF-8 bytes stay alive in `key` for the whole call.
    gchar *secret = secret_password_lookup_sync(schema(), nullptr, &error, "session",
                                                key.constData(), nullptr);
    // An error and an absent item both give nullopt, but only the error is logged.
    if (error) {
        logError("lookup", error);
        return std::nullopt;
    }
    if (!secret)
        return std::nullopt;
    // The lookup result is a C string, so the copy stops at its first NUL byte.
    QByteArray out(secret);
    secret_password_free(secret);
    return out;
}

bool SecretServiceSessionStore::save(const QByteArray &session)
{
    GError *error = nullptr;
    const QByteArray key = _key.toUtf8();
    const bool stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                   "Kivora desk sign-in", session.constData(),
                                                   nullptr, &error, "session", key.constData(),
                                                   nullptr);
    // A false result or a set error counts as failure. logError also copes with a false result
    // that has no error.
    if (!stored || error) {
        logError("store", error);
        return false;
    }
    return true;
}

void SecretServiceSessionStore::clear()
{
    GError *error = nullptr;
    const QByteArray key = _key.toUtf8();
    secret_password_clear_sync(schema(), nullptr, &error, "session", key.constData(), nullptr);
    if (error)
        logError("clear", error);
}

} // namespace backend
