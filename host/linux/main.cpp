// velto_qel_user: opens the client's window and runs the engine with the application in it.

#include "command_line.h"
#include "engine_project.h"
#include "engine_window.h"

int main(int argc, char** argv) {
    EngineProject project("data");
    project.setArguments(commandLineArguments(argc, argv));

    EngineWindow window(project);
    if (!window.create("velto_qel_user", {10, 10}, {1280, 720}))
        return 1;
    window.setQuitOnClose(true);

    return UiEngineLinuxRunLoop();
}
