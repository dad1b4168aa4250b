#include "StopCleanup.h"
#include "ConsoleProgram.h"
#include "StopCleanupTable.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <windows.h>

namespace teedesk {

namespace {

using namespace stop_cleanup;

// Windows paths reach 32,767 UTF-16 units only with the \\?\ prefix, which nothing here uses.
constexpr int kPathUnits = MAX_PATH * 4;

PathTable<wchar_t, kPathUnits> g_paths;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_lineOpen{false};
char g_program[64] = "";

// What each console event is called in the line, and the exit code a caller sees: Ctrl+C as
// SIGINT on Linux (130); Ctrl+Break, the way another program asks a console program to stop,
// as SIGTERM (143); the console closing as SIGHUP (129); logoff and shutdown as SIGTERM.
struct Stop {
    DWORD event;
    const char* name;
    int exitCode;
};
constexpr Stop kStops[] = {
    {CTRL_C_EVENT, "Ctrl+C", 128 + 2},
    {CTRL_BREAK_EVENT, "Ctrl+Break", 128 + 15},
    {CTRL_CLOSE_EVENT, "the console closing", 128 + 1},
    {CTRL_LOGOFF_EVENT, "logoff", 128 + 15},
    {CTRL_SHUTDOWN_EVENT, "shutdown", 128 + 15},
};

void WriteText(const char* text)
{
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

BOOL WINAPI OnStop(DWORD event)
{
    const Stop* stop = nullptr;
    for (const Stop& known : kStops)
        if (known.event == event)
            stop = &known;
    if (!stop)
        return FALSE;
    // Files still open are only marked; Windows removes them when their last handle closes,
    // which the end of the process does (the output's temporary is opened with delete sharing
    // for this).
    g_paths.RemoveAll(::DeleteFileW, ::RemoveDirectoryW);
    // Standard error is buffered on a console (whole UTF-8 characters per write), and the end
    // below drops buffers: what the program said comes before the line.
    std::fflush(stderr);
    WriteStopLine(WriteText, g_program, g_lineOpen.load(), stop->name);
    ConsoleProgram::RestoreConsole();
    // As _exit: no library clean-up, which could wait for a lock the stopped program holds.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(stop->exitCode));
    return TRUE;
}

int Add(const std::string& path, EntryState kind)
{
    wchar_t wide[kPathUnits];
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                            wide, kPathUnits - 1);
    if (units <= 0 && !path.empty())
        return -1;
    return g_paths.Add(wide, static_cast<size_t>(units), kind);
}

} // namespace

void StopCleanup::Install(const char* program)
{
    if (g_installed.exchange(true))
        return;
    std::strncpy(g_program, program, sizeof g_program - 1);
    ::SetConsoleCtrlHandler(OnStop, TRUE);
}

// A console handler comes before those added earlier and cannot see whether a parent asked
// for Ctrl+C to be ignored (then Windows does not call it for Ctrl+C at all): the same as
// Install.
void StopCleanup::InstallWhereDefault(const char* program) { Install(program); }

int StopCleanup::AddFile(const std::string& path) { return Add(path, kFile); }

int StopCleanup::AddFolder(const std::string& path) { return Add(path, kFolder); }

void StopCleanup::Forget(int entry) { g_paths.Forget(entry); }

void StopCleanup::MarkLineOpen(bool open) { g_lineOpen.store(open); }

} // namespace teedesk
