#pragma once
// Files named by UTF-8 paths, opened the way the system needs: on Windows through the UTF-16
// form of the path (so Japanese folder names open) and in binary, on Linux as they are. Each
// call that fails returns -1 or false with errno set.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace teedesk {

class SystemFile {
public:
    struct Facts {
        bool regular = false;
        bool folder = false;
        int64_t size = 0;
    };

    // The path the standard library and the system take for `utf8`. Never throws: where the
    // bytes are not UTF-8, on Windows the path names no file.
    static std::filesystem::path Path(std::string_view utf8);

    // An existing file, to read. Never blocks on a FIFO, never becomes the controlling terminal.
    static int OpenToRead(const std::string& utf8);
    // Created, or emptied if it exists, to write.
    static int OpenToWrite(const std::string& utf8);
    // A text file, created or emptied, to write through stdio (as fopen with "w").
    static std::FILE* OpenStream(const std::string& utf8);
    static bool Describe(int descriptor, Facts& facts);
    // Up to `length` bytes from `offset`; 0 at the end of the file.
    static int64_t ReadAt(int descriptor, void* destination, size_t length, uint64_t offset);
    // True only when nothing at all has that name, not even a dangling symbolic link.
    static bool NameIsFree(const std::string& utf8);
};

} // namespace teedesk
