#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <shellapi.h>

namespace teedesk {

std::vector<std::string> PrepareConsole(int argc, char** argv)
{
    // Text mode would add a CR before every LF and stop reading at 0x1A.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);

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
