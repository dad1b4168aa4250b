#include "ConsoleProgram.h"

namespace teedesk {

// Each system's own: the streams set up, the arguments as UTF-8.
std::vector<std::string> PrepareConsole(int argc, char** argv);

ConsoleProgram::ConsoleProgram(int argc, char** argv) : arguments_(PrepareConsole(argc, argv))
{
    for (std::string& argument : arguments_)
        words_.push_back(argument.data());
    words_.push_back(nullptr);
}

} // namespace teedesk
