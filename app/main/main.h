#pragma once

#include <QStringList>

// The application's entry: builds the root in the engine's view. The engine has run the plug-in
// registrant before. `arguments` are the program's, uninterpreted.
void kivoraMain(const QStringList &arguments);
