/*
 * Runs a program as a child process with its output sent to files, optionally as another user and
 * in another folder. A test can wait for the child with a time limit or signal it; otherwise the
 * destructor kills and reaps it. Once the exit status is collected it is kept, so later waits
 * return it without waiting again.
 */
#include "ChildProgram.h"

#include <csignal>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace teedesk::test {

ChildProgram::ChildProgram(std::vector<std::string> arguments, const std::string& out, const std::string& err,
                           std::optional<uid_t> user, const std::string& folder)
{
    // In the parent, fork returns the child's id, or -1 on failure, which Signal and the
    // destructor skip.
    pid_ = fork();
    if (pid_ != 0)
        return;
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The same file for both: one description, so the two streams interleave as 2>&1 does.
    const int errFd = err == out ? dup(outFd) : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int nullFd = open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || nullFd < 0)
        _exit(127);
    dup2(nullFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    // Drops the supplementary groups and the group before the user, because after setuid the
    // process could no longer change them; the same number serves as the group id.
    if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0))
        _exit(126);
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        _exit(127);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // argv[0] is a path and is run without a PATH search; reaching the next line means exec
    // failed.
    execv(argv[0], argv.data());
    _exit(127);
}

ChildProgram::~ChildProgram()
{
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ChildProgram::Wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // A child ended by a signal reports 128 plus the signal, for example 137 for SIGKILL.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void ChildProgram::Signal(int signal)
{
    if (pid_ > 0 && !status_)
        kill(pid_, signal);
}

// A zero limit checks once without sleeping.
bool ChildProgram::running() { return !Wait(std::chrono::milliseconds(0)).has_value(); }

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace teedesk::test
