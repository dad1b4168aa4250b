#include "StopCleanup.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace teedesk {

namespace {

// The handler may only read what is fully written: an entry is claimed, filled, then shown.
enum EntryState : int { kFree, kClaimed, kFile, kFolder };

struct Entry {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

constexpr size_t kEntries = 32;
std::array<Entry, kEntries> g_entries;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_lineOpen{false};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
char g_program[64] = "";

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void WriteText(const char* text) { [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text)); }

void OnStop(int signal)
{
    for (Entry& entry : g_entries)
        if (entry.state.load() == kFile)
            ::unlink(entry.path);
    for (Entry& entry : g_entries)
        if (entry.state.load() == kFolder)
            ::rmdir(entry.path);
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    if (g_lineOpen.load())
        WriteText("\n");
    if (g_program[0] != 0) {
        WriteText(g_program);
        WriteText(": ");
    }
    WriteText("stopped by ");
    WriteText(name);
    WriteText("\n");
    ::_exit(128 + signal);
}

void InstallFor(const char* program, bool onlyWhereDefault)
{
    if (g_installed.exchange(true))
        return;
    std::strncpy(g_program, program, sizeof g_program - 1);
    for (const int signal : kSignals) {
        struct sigaction current {};
        if (onlyWhereDefault && (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL))
            continue;
        struct sigaction action {};
        action.sa_handler = OnStop;
        sigfillset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

int Add(const std::string& path, EntryState kind)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (size_t i = 0; i < kEntries; ++i) {
        int expected = kFree;
        if (!g_entries[i].state.compare_exchange_strong(expected, kClaimed))
            continue;
        std::memcpy(g_entries[i].path, path.c_str(), path.size() + 1);
        g_entries[i].state.store(kind);
        return static_cast<int>(i);
    }
    return -1;
}

} // namespace

void StopCleanup::Install(const char* program) { InstallFor(program, false); }

void StopCleanup::InstallWhereDefault(const char* program) { InstallFor(program, true); }

int StopCleanup::AddFile(const std::string& path) { return Add(path, kFile); }

int StopCleanup::AddFolder(const std::string& path) { return Add(path, kFolder); }

void StopCleanup::Forget(int entry)
{
    if (entry >= 0 && static_cast<size_t>(entry) < kEntries)
        g_entries[static_cast<size_t>(entry)].state.store(kFree);
}

void StopCleanup::MarkLineOpen(bool open) { g_lineOpen.store(open); }

} // namespace teedesk
