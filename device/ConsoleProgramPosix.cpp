#include <string>
#include <vector>

namespace teedesk {

std::vector<std::string> PrepareConsole(int argc, char** argv) { return {argv, argv + argc}; }

} // namespace teedesk
