// The host program on Linux: the same start as on Windows, on Qt's own top-level window.
// Exit code 0 after the window was destroyed, 1 when the window, the engine or its view could
// not be created.

#include "host/linux/command_line.h"
#include "host/linux/engine_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    // Read before Qt sees them: neither the host nor the application interprets any argument.
    std::vector<std::string> arguments = CommandLineArgumentsUtf8(argc, argv);

    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    // The program's icon for its window (the title bar, the taskbar, the window switcher).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kivora/app_icon.ico")));

    engine::EngineProject project(L"data");
    project.setEntrypointArguments(std::move(arguments));

    EngineWindow window(project);
    if (!window.Open(QStringLiteral("Kivora"), {10, 10}, {1280, 720}))
        return 1;
    window.SetExitOnClose(true);
    QApplication::exec();
    return 0;
}
