#pragma once

#include "engine/client/engine_project.h"
#include "engine/client/engine_view_controller.h"
#include "host/linux/font_change_watcher.h"
#include "host/linux/qt_window.h"

#include <memory>

// The main window: starts the engine on the project, registers the plug-ins, holds the engine's
// view as its only child and shows itself once the engine drew its first frame. It has the engine
// reload the system's fonts when they change (FontChangeWatcher), as the Windows host does on
// WM_FONTCHANGE.
class EngineWindow : public QtWindow
{
public:
    explicit EngineWindow(const engine::EngineProject &project);
    ~EngineWindow() override;

protected:
    bool AfterCreate() override;
    void BeforeDestroy() override;

private:
    engine::EngineProject _project;
    std::unique_ptr<engine::EngineViewController> _viewController;
    std::unique_ptr<FontChangeWatcher> _fontWatcher; // while the view controller lives
};
