#pragma once
// Files and folders that must not outlive the process when SIGINT, SIGTERM or SIGHUP stops it:
// an output's temporary file, a private bus's socket and folder. The handler removes them,
// prints one line and exits with 128 + the signal's number.

#include <string>

namespace teedesk {

class StopCleanup {
public:
    // Installs the handler for the three signals; `program` starts its line. Later calls
    // change nothing.
    static void Install(const char* program);
    // Installs it only for the signals whose handling is still the default one.
    static void InstallWhereDefault(const char* program);

    // Removed when a signal stops the process; a folder after every file. -1 when the table
    // is full (the path is then simply not removed).
    static int AddFile(const std::string& path);
    static int AddFolder(const std::string& path);
    // Taken off the list again (committed, or removed by its owner).
    static void Forget(int entry);

    // Standard error ends in the middle of a line (a live progress bar): the line printed on a
    // stop starts on a fresh one.
    static void MarkLineOpen(bool open);
};

} // namespace teedesk
