#pragma once
// Where the hidapi backend's handles report that their device went. A handle's I/O thread may
// outlive the backend, so this outlives both.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace teedesk {

struct HidapiNotices {
    std::mutex mutex;          // open, ended, wake
    bool open = true;          // false once the backend is going
    std::vector<std::string> ended;
    std::function<void()> wake; // tells the backend's monitor thread, with mutex held
    std::atomic<int> ioThreads{0};

    void Ended(const std::string& path)
    {
        std::lock_guard lock(mutex);
        if (!open)
            return;
        ended.push_back(path);
        if (wake)
            wake();
    }

    std::vector<std::string> Take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(ended, {});
    }
};

} // namespace teedesk
