#pragma once
// A command's output file, written so that a failure never leaves a partial file under the
// name asked for: a regular (or new) file is written beside its target, synced and renamed
// over it once complete, keeping its mode and following a symbolic link; a device or a pipe
// is written in place, since renaming over it would replace the node itself; "-" is standard
// output. A stop (a signal, or a console event on Windows) removes the temporary file.

#include <cstddef>
#include <functional>
#include <string>

namespace teedesk::cli {

class OutputFile {
public:
    // `asNew`: whatever stands under the path is none of this file's business (to be put in
    // place with CommitAsNew, under a name of its own).
    explicit OutputFile(std::string path, bool asNew = false);
    ~OutputFile(); // a temporary that was not committed is removed

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The descriptor to write to, which stays ours; -1 after a message on standard error,
    // or, given `reason`, with the reason there instead of a message.
    int Open(std::string* reason = nullptr);
    // Everything is written: sync and close what is ours and put the file in place. False
    // after a message on standard error.
    bool Commit();
    // As Commit, under the first of name(1), name(2), ... that names nothing: never replaces
    // a file, not even one that appeared while this one was written. `chosen` gets the name.
    bool CommitAsNew(const std::function<std::string(unsigned)>& name, std::string& chosen);

    // Open, write every byte, commit.
    static bool WriteWhole(const std::string& path, const void* bytes, size_t size);

    // True, after a message, when writing `output` would replace the file `input` (the same
    // file through another name or a symbolic link included).
    static bool IsInput(const std::string& output, const std::string& input);

    // A new file named `pattern` with its last six letters ("XXXXXX") made unique, open to
    // write, which a stop can remove even while it is open; -1 with errno set.
    static int CreateTemporary(std::string& pattern);
    // Where temporary files go: TMPDIR (or /tmp) on Linux, the system's folder on Windows.
    static std::string TemporaryFolder();

private:
    bool Finish();
    void ForgetTemporary();

    const std::string path_;
    const bool asNew_;
    std::string target_;    // the path, a symbolic link resolved
    std::string temporary_; // empty when written in place
    int cleanupEntry_ = -1;
    int descriptor_ = -1;
    bool owned_ = false;    // descriptor_ is ours to close
};

// Writes every byte, going on after interruptions; false on a failed write.
bool WriteAllBytes(int descriptor, const void* bytes, size_t size);

} // namespace teedesk::cli
