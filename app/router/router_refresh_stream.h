#pragma once

#include "toolkit/stream_notifier.h"

namespace platform {
class Auth;
}

// The router's refresh signal: notifies once when made, then on every change of the sign-in
// state of `auth`, until dispose() or destruction. `auth` must outlive the stream or the stream
// be disposed first.
class RouterRefreshStream : public toolkit::StreamNotifier
{
    Q_OBJECT
public:
    explicit RouterRefreshStream(platform::Auth *auth, QObject *parent = nullptr);
};
