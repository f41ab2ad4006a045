#pragma once

// Creates a console for the process and points standard output and standard error at it, then
// has the engine pick up the new streams. Without a console (allocation refused) nothing changes.
void AttachOrCreateConsole();
