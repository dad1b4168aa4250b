#pragma once
// The paths a stop removes and the line it prints, shared by each system's stop handler. The
// handler (a signal handler, or the console's handler thread while the program goes on) reads
// an entry only once it is fully written: an entry is claimed, filled, then shown.

#include <array>
#include <atomic>
#include <cstddef>

namespace teedesk::stop_cleanup {

enum EntryState : int { kFree, kClaimed, kFile, kFolder };
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

// `Char` paths of fewer than `Length` units.
template <typename Char, size_t Length>
class PathTable {
public:
    // -1 when the path does not fit or the table is full (the path is then simply not removed).
    int Add(const Char* path, size_t length, EntryState kind)
    {
        if (length >= Length)
            return -1;
        for (size_t i = 0; i < entries_.size(); ++i) {
            int expected = kFree;
            if (!entries_[i].state.compare_exchange_strong(expected, kClaimed))
                continue;
            for (size_t k = 0; k < length; ++k)
                entries_[i].path[k] = path[k];
            entries_[i].path[length] = 0;
            entries_[i].state.store(kind);
            return static_cast<int>(i);
        }
        return -1;
    }

    void Forget(int entry)
    {
        if (entry >= 0 && static_cast<size_t>(entry) < entries_.size())
            entries_[static_cast<size_t>(entry)].state.store(kFree);
    }

    // Files first, then folders, which are only empty once their files are gone.
    template <typename RemoveFile, typename RemoveFolder>
    void RemoveAll(RemoveFile removeFile, RemoveFolder removeFolder)
    {
        for (Entry& entry : entries_)
            if (entry.state.load() == kFile)
                removeFile(entry.path);
        for (Entry& entry : entries_)
            if (entry.state.load() == kFolder)
                removeFolder(entry.path);
    }

private:
    struct Entry {
        std::atomic<int> state{kFree};
        Char path[Length];
    };
    std::array<Entry, 32> entries_;
};

// "PROGRAM: stopped by WHAT", on a line of its own, through the handler's own writer.
template <typename Write>
void WriteStopLine(Write write, const char* program, bool lineOpen, const char* what)
{
    if (lineOpen)
        write("\n");
    if (program[0] != 0) {
        write(program);
        write(": ");
    }
    write("stopped by ");
    write(what);
    write("\n");
}

} // namespace teedesk::stop_cleanup
