#pragma once

#include "engine/kivora_engine.h"

#include <string>
#include <vector>

// What the test application saw, read back by the tests through kivora_test_app_state().
struct TestAppState
{
    KivoraAppContextRef context = nullptr;
    std::string calls;            // "register,main" in the order they ran
    std::vector<std::string> arguments;
    bool windowVisibleAtEntry = false;
    int paintsBeforeShown = -1;   // paints of the root when its window first became visible
    int paints = 0;
};

using TestAppStateFunction = TestAppState *(*)();
