// Stopped by the stop clean-up tests: holds an output file half written (its temporary open)
// and a folder of its own, says "ready" on standard output, then waits to be stopped.
// Arguments: the output's path, the folder's path.

#include "ConsoleProgram.h"
#include "OutputFile.h"
#include "StopCleanup.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
// Far longer than any test waits for the stop.
constexpr std::chrono::seconds kWaitForStop{120};
} // namespace

int main(int argc, char** argv)
{
    teedesk::ConsoleProgram program(argc, argv);
    if (program.argc() != 3)
        return 2;
    teedesk::StopCleanup::Install("stop-child");
    teedesk::cli::OutputFile file(program.argv()[1]);
    const int descriptor = file.Open();
    if (descriptor < 0 || !teedesk::cli::WriteAllBytes(descriptor, "half a file", 11))
        return 1;
    teedesk::StopCleanup::AddFolder(program.argv()[2]);
    std::printf("ready\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(kWaitForStop);
    return 3;
}
