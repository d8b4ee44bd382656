// The desktop program: the Qt application with the adapters of the core's ports, the hidden
// main window whose creation builds the system, and the event loop.
#pragma once

#include <string>
#include <vector>

namespace tolvek {

// Runs the program with windows; `args` are the command-line arguments without the program
// name. Answers the process's exit status.
int RunDesktopApplication(int argc, char** argv, const std::vector<std::string>& args);

}  // namespace tolvek
