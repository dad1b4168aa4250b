#include "OutputFile.h"

#include "StopCleanup.h"
#include "SystemFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace teedesk::cli {

namespace {

// Past this many names taken the folder is not what it seems; give up with a message.
constexpr unsigned kMaxNameNumber = 10000;
// A random name is taken this often in a row only in a folder that is not what it seems.
constexpr int kTemporaryTries = 100;

// The system's reason in the words strerror gives on Linux too.
void SetErrnoFromLastError()
{
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EBUSY;
        break;
    case ERROR_NOT_SAME_DEVICE:
        errno = EXDEV;
        break;
    default:
        errno = EIO;
    }
}

std::wstring Wide(const std::string& utf8) { return SystemFile::Path(utf8).wstring(); }

std::wstring Absolute(const std::string& utf8)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(SystemFile::Path(utf8), error);
    return error ? Wide(utf8) : path.wstring();
}

} // namespace

int OutputFile::CreateTemporary(std::string& pattern)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (pattern.size() < 6 || !pattern.ends_with("XXXXXX")) {
        errno = EINVAL;
        return -1;
    }
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
        for (size_t i = pattern.size() - 6; i < pattern.size(); ++i)
            pattern[i] = kLetters[pick(random)];
        // Delete sharing: Windows refuses to remove an open file otherwise, and a stop must be
        // able to remove it while the program is still writing.
        const HANDLE handle = ::CreateFileW(Wide(pattern).c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            SetErrnoFromLastError();
            return -1;
        }
        const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (descriptor < 0) {
            ::CloseHandle(handle);
            ::DeleteFileW(Wide(pattern).c_str());
            errno = EMFILE;
        }
        return descriptor;
    }
    errno = EEXIST;
    return -1;
}

std::string OutputFile::TemporaryFolder()
{
    std::error_code error;
    const std::u8string folder = std::filesystem::temp_directory_path(error).generic_u8string();
    return error || folder.empty() ? std::string(".") : std::string(folder.begin(), folder.end());
}

int OutputFile::Open(std::string* reason)
{
    auto fail = [&](const char* what) {
        const std::string text = std::string(what) + " " + path_ + ": " + std::strerror(errno);
        if (reason)
            *reason = text;
        else
            std::fprintf(stderr, "%s\n", text.c_str());
        return -1;
    };
    if (path_ == "-") {
        descriptor_ = ::_fileno(stdout);
        return descriptor_;
    }
    const std::filesystem::path path = SystemFile::Path(path_);
    std::error_code error;
    const std::filesystem::file_type type =
        asNew_ ? std::filesystem::file_type::not_found : std::filesystem::status(path, error).type();
    const bool exists = type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
    if (type == std::filesystem::file_type::directory) {
        errno = EISDIR;
        return fail("cannot write");
    }
    if (exists && type != std::filesystem::file_type::regular) {
        // A device such as NUL: written in place, as on Linux.
        descriptor_ = ::_wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
        if (descriptor_ < 0)
            return fail("cannot open");
        owned_ = true;
        return descriptor_;
    }
    if (exists && std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path resolved = std::filesystem::canonical(path, error);
        if (!error) {
            const std::u8string utf8 = resolved.u8string();
            target_.assign(utf8.begin(), utf8.end()); // the file a link names is replaced, not the link
        }
    }
    std::string temporary = target_ + ".XXXXXX";
    descriptor_ = CreateTemporary(temporary);
    if (descriptor_ < 0)
        return fail("cannot create");
    temporary_ = temporary;
    cleanupEntry_ = StopCleanup::AddFile(temporary_);
    owned_ = true;
    return descriptor_;
}

bool OutputFile::Finish()
{
    if (!owned_)
        return true;
    // A temporary reaches the disk before its name does, or a crash could leave an empty file
    // where the old one stood.
    const bool flushed =
        temporary_.empty() || ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor_)));
    if (!flushed)
        SetErrnoFromLastError();
    const int flushError = errno;
    const bool closed = ::_close(descriptor_) == 0;
    owned_ = false;
    if (flushed && closed)
        return true;
    std::fprintf(stderr, "cannot write %s: %s\n", path_.c_str(), std::strerror(flushed ? errno : flushError));
    return false;
}

bool OutputFile::Commit()
{
    if (!Finish())
        return false;
    if (temporary_.empty())
        return true;
    const std::wstring temporary = Absolute(temporary_);
    const std::wstring target = Absolute(target_);
    // One rename that replaces: the earlier file stays whole until the new one takes its name,
    // also when a stop comes in between. ReplaceFileW would keep the earlier file's attributes,
    // but can fail half-way with the earlier file gone and the new one under its temporary name.
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        SetErrnoFromLastError();
        std::fprintf(stderr, "cannot write %s: %s\n", path_.c_str(), std::strerror(errno));
        return false;
    }
    ForgetTemporary();
    return true;
}

bool OutputFile::CommitAsNew(const std::function<std::string(unsigned)>& name, std::string& chosen)
{
    if (!Finish())
        return false;
    if (temporary_.empty())
        return false;
    const std::wstring temporary = Wide(temporary_);
    for (unsigned number = 1; number <= kMaxNameNumber; ++number) {
        chosen = name(number);
        // Without MOVEFILE_REPLACE_EXISTING a name that is taken, even since the last look, fails.
        if (::MoveFileExW(temporary.c_str(), Wide(chosen).c_str(), MOVEFILE_WRITE_THROUGH)) {
            ForgetTemporary();
            return true;
        }
        const DWORD why = ::GetLastError();
        if (why != ERROR_ALREADY_EXISTS && why != ERROR_FILE_EXISTS)
            break;
    }
    SetErrnoFromLastError();
    std::fprintf(stderr, "cannot write %s: %s\n", chosen.c_str(), std::strerror(errno));
    return false;
}

bool OutputFile::IsInput(const std::string& output, const std::string& input)
{
    if (output == "-" || input == "-") // standard output, standard input
        return false;
    // No inode numbers in stat here: the system's file identities are compared.
    std::error_code error;
    if (!std::filesystem::equivalent(SystemFile::Path(output), SystemFile::Path(input), error) || error)
        return false;
    std::fprintf(stderr, "cannot write %s: it is the input file %s\n", output.c_str(), input.c_str());
    return true;
}

} // namespace teedesk::cli
