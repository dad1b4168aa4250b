#pragma once
// "-" as an input file: standard input copied to a temporary file, since the readers measure
// and seek in what they read. At most `limit` + 1 bytes are copied: a reader that refuses
// files over `limit` refuses this one as it would the file, and an endless pipe cannot fill
// the disk. The temporary goes with this object, or with a signal that stops the program.

#include <cstdint>
#include <string>

namespace teedesk::cli {

class StandardInput {
public:
    StandardInput() = default;
    ~StandardInput();

    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // `path` itself, or for "-" the path of the copy; empty after a message on standard error
    // (standard input unreadable, or asked for twice).
    std::string Resolve(const std::string& path, uint64_t limit);
    // What to call `path` in a message: "standard input" for the copy.
    std::string Shown(const std::string& path) const;

private:
    std::string temporary_;
    int cleanupEntry_ = -1;
    bool used_ = false;
};

} // namespace teedesk::cli
