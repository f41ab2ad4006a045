/*
 * Forwards each authStateChanged of the given Auth to the router as a refresh notification.
 */
#include "router/router_refresh_stream.h"

#include "platform/auth/auth.h"

RouterRefreshStream::RouterRefreshStream(platform::Auth *auth, QObject *parent)
    : toolkit::StreamNotifier(auth, &platform::Auth::authStateChanged, parent)
{}
