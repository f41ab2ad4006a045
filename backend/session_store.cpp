/*
 * Picks the Secret Service store when built with libsecret and a service answers now, otherwise a
 * file at the key's default path.
 */
#include "backend/session_store.h"

#include "backend/file_session_store.h"

#ifdef KIVORA_HAVE_LIBSECRET
#include "backend/secret_service_session_store.h"
#endif

namespace backend {

std::unique_ptr<SessionStore> SessionStore::createDefault(const QString &key)
{
#ifdef KIVORA_HAVE_LIBSECRET
    if (SecretServiceSessionStore::available())
        return std::make_unique<SecretServiceSessionStore>(key);
#endif
    return std::make_unique<FileSessionStore>(FileSessionStore::defaultPath(key));
}

} // namespace backend
