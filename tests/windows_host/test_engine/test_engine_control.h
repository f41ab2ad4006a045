#pragma once
// What the test engine adds to the engine's C interface for the tests. It records every request
// of the host as one line, in order: in memory for the test programs that host the windows
// themselves, and appended to the file named by KIVORA_TEST_ENGINE_LOG for the ones that run the
// host program. Its behaviour is read from the environment at every call:
//   KIVORA_TEST_ENGINE_DPI              the DPI every monitor reports (default 96)
//   KIVORA_TEST_ENGINE_FAIL             "engine" or "view": that part is not created
//   KIVORA_TEST_ENGINE_FRAMES           "never": no frame is ever drawn
//   KIVORA_TEST_ENGINE_HANDLE           "message=result,...": top-level messages the engine answers
//   KIVORA_TEST_ENGINE_EXIT_AFTER_FRAME "1": the top-level window is destroyed after the first
//                                       frame, as the application does on its tray's "Exit"

#include "engine/kivora_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

// Appends one line (without its line break) to the log. Any thread.
KIVORA_ENGINE_EXPORT void KivoraTestEngineRecord(const char *line);
// Copies the log of this process, one '\n'-terminated line each, into `buffer` (zero-terminated,
// cut to `size`) and returns the length of the whole log. `buffer` may be NULL when `size` is 0.
KIVORA_ENGINE_EXPORT size_t KivoraTestEngineCopyLog(char *buffer, size_t size);
KIVORA_ENGINE_EXPORT void KivoraTestEngineClearLog(void);

#ifdef __cplusplus
}
#endif
