/*
 * On POSIX systems the arguments are kept as given, and the console needs no set-up or restoring.
 */
#include "ConsoleProgram.h"

#include <string>
#include <vector>

namespace teedesk {

std::vector<std::string> PrepareConsole(int argc, char** argv) { return {argv, argv + argc}; }

void ConsoleProgram::RestoreConsole() {}

} // namespace teedesk
