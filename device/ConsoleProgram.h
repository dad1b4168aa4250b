#pragma once
// What a console program needs from the system before it reads its arguments or writes a byte:
// on Windows the arguments as UTF-8 (not the ANSI code page, so Japanese file names given on
// the command line work), standard input and output in binary (a CSV file or an image written
// to standard output keeps its bytes), and the console showing UTF-8. Linux needs none of it.

#include <string>
#include <vector>

namespace teedesk {

class ConsoleProgram {
public:
    // Made first thing in main: sets up the standard streams and the console.
    ConsoleProgram(int argc, char** argv);
    ConsoleProgram(const ConsoleProgram&) = delete;
    ConsoleProgram& operator=(const ConsoleProgram&) = delete;

    // Puts the console's code page back as the program found it (the console is the user's
    // and outlives the program); for ends that skip the runtime's clean-up. Normal ends do it
    // by themselves.
    static void RestoreConsole();

    // The arguments as UTF-8, the program's name first, as main takes them.
    int argc() const { return static_cast<int>(arguments_.size()); }
    char** argv() { return words_.data(); }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> words_;
};

} // namespace teedesk
