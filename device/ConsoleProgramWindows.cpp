#include "ConsoleProgram.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <shellapi.h>

namespace teedesk {

namespace {

std::atomic<UINT> g_foundCodePage{0};

void RestoreCodePage() { ConsoleProgram::RestoreConsole(); }

} // namespace

void ConsoleProgram::RestoreConsole()
{
    if (const UINT found = g_foundCodePage.exchange(0); found != 0)
        ::SetConsoleOutputCP(found);
}

std::vector<std::string> PrepareConsole(int argc, char** argv)
{
    // Text mode would add a CR before every LF and stop reading at 0x1A.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    // No console: 0.
    if (const UINT found = ::GetConsoleOutputCP(); found != 0 && found != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        g_foundCodePage.store(found);
        std::atexit(RestoreCodePage);
    }
    // A live bar clears the rest of its line with an escape sequence, which a console shows as
    // text unless told to act on it; one that cannot be told gets a dumb terminal's plain bar.
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode)) {
        if (!::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) && !std::getenv("TERM"))
            ::_putenv_s("TERM", "dumb");
        // In text mode the runtime hands a console each byte as a character of its own code
        // page, and unbuffered it writes byte by byte, which splits a UTF-8 character: whole
        // bytes, whole writes (what is written is flushed where it must be seen at once).
        ::_setmode(::_fileno(stderr), _O_BINARY);
        std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
    }

    // argv is in the ANSI code page, which cannot hold every name.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
        if (bytes > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), bytes, nullptr, nullptr);
        text.pop_back(); // the terminating zero
        arguments.push_back(std::move(text));
    }
    ::LocalFree(wide);
    return arguments;
}

} // namespace teedesk
