#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>

class UserDataProvider;

// Waits while `userData` is loading or about to (isLoadPending): until its first notification
// after which it no longer is. Answers true at once when no load is pending (or it is null),
// true when the load ended or either object went away (the caller checks its own guard), and
// false when `timeout` (when positive) passed first. The listener is removed in every case.
// `context` is the waiting object.
QCoro::Task<bool>
waitForUserDataLoad(UserDataProvider *userData, QObject *context,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
