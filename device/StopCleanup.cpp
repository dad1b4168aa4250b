/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP that removes the registered paths, prints
 * the stop line and ends the process with 128 plus the signal's number, such as 130 for SIGINT.
 * Paths live in a fixed table and the line's state in atomics, so the handler reads them without
 * locks.
 */
#include "StopCleanup.h"
#include "StopCleanupTable.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace teedesk {

namespace {

using namespace stop_cleanup;

PathTable<char, PATH_MAX> g_paths;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_lineOpen{false};
char g_program[64] = "";

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Goes straight to the descriptor with write, which a signal handler may call, unlike stdio.
void WriteText(const char* text) { [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text)); }

void OnStop(int signal)
{
    g_paths.RemoveAll(::unlink, ::rmdir);
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    WriteStopLine(WriteText, g_program, g_lineOpen.load(), name);
    ::_exit(128 + signal);
}

void InstallFor(const char* program, bool onlyWhereDefault)
{
    if (g_installed.exchange(true))
        return;
    // The last byte stays zero from its initializer, so a longer name is cut to 63 characters.
    std::strncpy(g_program, program, sizeof g_program - 1);
    for (const int signal : kSignals) {
        struct sigaction current {};
        if (onlyWhereDefault && (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL))
            continue;
        struct sigaction action {};
        action.sa_handler = OnStop;
        // Other signals wait while the handler runs, so a second stop cannot interrupt the
        // removals.
        sigfillset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

void StopCleanup::Install(const char* program) { InstallFor(program, false); }

void StopCleanup::InstallWhereDefault(const char* program) { InstallFor(program, true); }

int StopCleanup::AddFile(const std::string& path) { return g_paths.Add(path.c_str(), path.size(), kFile); }

int StopCleanup::AddFolder(const std::string& path) { return g_paths.Add(path.c_str(), path.size(), kFolder); }

void StopCleanup::Forget(int entry) { g_paths.Forget(entry); }

void StopCleanup::MarkLineOpen(bool open) { g_lineOpen.store(open); }

} // namespace teedesk
