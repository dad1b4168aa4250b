#include "StopCleanup.h"

#include <array>
#include <atomic>
#include <cstring>
#include <cwchar>

#include <windows.h>

namespace teedesk {

namespace {

// The console's handler runs on a thread of its own while the program goes on: an entry is
// claimed, filled, then shown, so the handler only reads what is fully written.
enum EntryState : int { kFree, kClaimed, kFile, kFolder };

// Windows paths reach 32,767 UTF-16 units only with the \\?\ prefix, which nothing here uses.
constexpr int kPathUnits = MAX_PATH * 4;

struct Entry {
    std::atomic<int> state{kFree};
    wchar_t path[kPathUnits];
};

constexpr size_t kEntries = 32;
std::array<Entry, kEntries> g_entries;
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
    // which ExitProcess does (the output's temporary is opened with delete sharing for this).
    for (Entry& entry : g_entries)
        if (entry.state.load() == kFile)
            ::DeleteFileW(entry.path);
    for (Entry& entry : g_entries)
        if (entry.state.load() == kFolder)
            ::RemoveDirectoryW(entry.path);
    if (g_lineOpen.load())
        WriteText("\n");
    if (g_program[0] != 0) {
        WriteText(g_program);
        WriteText(": ");
    }
    WriteText("stopped by ");
    WriteText(stop->name);
    WriteText("\n");
    ::ExitProcess(static_cast<UINT>(stop->exitCode));
}

int Add(const std::string& path, EntryState kind)
{
    wchar_t wide[kPathUnits];
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                            wide, kPathUnits - 1);
    if (units <= 0 && !path.empty())
        return -1;
    wide[units] = 0;
    for (size_t i = 0; i < kEntries; ++i) {
        int expected = kFree;
        if (!g_entries[i].state.compare_exchange_strong(expected, kClaimed))
            continue;
        std::wmemcpy(g_entries[i].path, wide, static_cast<size_t>(units) + 1);
        g_entries[i].state.store(kind);
        return static_cast<int>(i);
    }
    return -1;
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

void StopCleanup::Forget(int entry)
{
    if (entry >= 0 && static_cast<size_t>(entry) < kEntries)
        g_entries[static_cast<size_t>(entry)].state.store(kFree);
}

void StopCleanup::MarkLineOpen(bool open) { g_lineOpen.store(open); }

} // namespace teedesk
