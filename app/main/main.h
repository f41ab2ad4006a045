#pragma once

#include <QStringList>

#include <QCoro/QCoroTask>

// The application's entry: starts runMain() and returns at once; the engine has run the plug-in
// registrant before. `arguments` are the program's, uninterpreted.
void kivoraMain(const QStringList &arguments);

// The start-up in its order: preferences, language, date formats, window effects, window
// manager, the window set-up (started, not awaited), the backend, notifications, the tray, and
// the root in the engine's view. A failure of the backend, notifications or tray step ends it
// before the root is made; it is printed as "Start-up failed: " followed by the error and shown
// in the engine's view (StartFailureView), whose window can then be closed.
QCoro::Task<void> runMain();
