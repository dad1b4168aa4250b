#include "ChildProgram.h"

#include "SystemFile.h"

#include <csignal>
#include <fstream>
#include <iterator>

#include <windows.h>

namespace teedesk::test {

namespace {

// Ctrl+C reaches every program on a console, this test included, which goes on.
BOOL WINAPI KeepRunning(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// A console of the test's own, made before the first program starts so that each one shares
// it: console events go only to programs on the sender's console, and under Wine a test run
// from a pipe has none that takes them.
void ShareAConsole()
{
    static const bool done = [] {
        ::FreeConsole();
        ::AllocConsole();
        ::SetConsoleCtrlHandler(KeepRunning, TRUE);
        return true;
    }();
    (void)done;
}

// One argument as CommandLineToArgvW and the C runtime split it back: quoted when it holds a
// space, a tab or a quote, or is empty; backslashes doubled only before a quote.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ChildProgram::ChildProgram(std::vector<std::string> arguments, const std::string& out, const std::string& err,
                           std::optional<uid_t> user, const std::string& folder)
{
    if (user) {
        status_ = 126; // as the Linux twin when it cannot become the user
        return;
    }
    ShareAConsole();
    std::wstring line;
    for (const std::string& argument : arguments)
        line += (line.empty() ? L"" : L" ") + Quoted(SystemFile::Path(argument).wstring());
    const HANDLE input = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = Inheritable(SystemFile::Path(out).wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    // The same file for both: one handle, so the two streams interleave as 2>&1 does.
    const HANDLE error = err == out ? output : Inheritable(SystemFile::Path(err).wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    const std::wstring directory = folder.empty() ? std::wstring() : SystemFile::Path(folder).wstring();
    const bool ok = input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE && error != INVALID_HANDLE_VALUE &&
                    ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     directory.empty() ? nullptr : directory.c_str(), &startup, &started);
    for (const HANDLE handle : {input, output, error == output ? INVALID_HANDLE_VALUE : error})
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    if (!ok) {
        status_ = 127; // as the Linux twin when exec fails
        return;
    }
    ::CloseHandle(started.hThread);
    process_ = started.hProcess;
}

ChildProgram::~ChildProgram()
{
    if (!process_)
        return;
    if (!status_) {
        ::TerminateProcess(process_, 128 + 9);
        ::WaitForSingleObject(process_, INFINITE);
    }
    ::CloseHandle(process_);
}

std::optional<int> ChildProgram::Wait(std::chrono::milliseconds limit)
{
    if (status_ || !process_)
        return status_;
    if (::WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    status_ = static_cast<int>(code);
    return status_;
}

void ChildProgram::Signal(int signal)
{
    if (!process_ || status_)
        return;
    if (signal == SIGINT)
        ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    else if (signal == SIGBREAK)
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    else
        ::TerminateProcess(process_, static_cast<UINT>(128 + signal));
}

bool ChildProgram::running() { return !Wait(std::chrono::milliseconds(0)).has_value(); }

std::string FileText(const std::string& path)
{
    std::ifstream in(SystemFile::Path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace teedesk::test
