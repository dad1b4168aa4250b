#pragma once
// Another program run from a test: its output into files (one file for both when `out` and
// `err` name the same), its exit awaited with a bound,
// optionally as another user (Linux only) or in another folder. Stopped with SIGKILL (ended,
// on Windows) if it is still running at the end.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace teedesk::test {

#ifdef _WIN32
using uid_t = unsigned; // no other users to run as there
#endif

class ChildProgram {
public:
    ChildProgram(std::vector<std::string> arguments, const std::string& out, const std::string& err,
                 std::optional<uid_t> user = std::nullopt, const std::string& folder = {});
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The exit status (128 + signal when killed), or nothing while it runs past `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    // On Windows SIGINT is Ctrl+C on the console the test shares with its programs, SIGBREAK
    // Ctrl+Break; any other signal ends the program with 128 + its number.
    void Signal(int signal);
    bool running();

private:
#ifdef _WIN32
    void* process_ = nullptr;
#else
    pid_t pid_ = -1;
#endif
    std::optional<int> status_;
};

std::string FileText(const std::string& path);

} // namespace teedesk::test
