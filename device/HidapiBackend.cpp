#include "HidapiBackend.h"

#include "DeviceModel.h"
#include "HidapiNode.h"
#include "HidapiNotices.h"
#include "ReportQueue.h"

#include <hidapi.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <utility>

namespace teedesk {

namespace {

// How long one hidapi read may block before the I/O thread looks at new work.
constexpr std::chrono::milliseconds kReadSlice{10};
// While no exchange waits, how often the I/O thread looks whether its node is still there, so
// that a removal is noticed within about a second also without the system's notices.
constexpr std::chrono::milliseconds kNodeCheckPeriod{250};

// hidapi calls on one handle must not overlap and hid_close must not meet another call, and the
// kernel may hold a hid_write for seconds: one thread owns the device and does all of it. It
// finishes on its own after Close, so that nobody waits for a write the kernel still holds.
class HidapiIo {
public:
    HidapiIo(hid_device* device, std::string path, std::unique_ptr<HidapiNode> node,
             std::shared_ptr<HidapiNotices> notices)
        : device_(device), path_(std::move(path)), node_(std::move(node)), notices_(std::move(notices))
    {
    }

    HidWriteStatus Write(std::span<const uint8_t> report, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex_);
        // An earlier write that timed out is still outstanding: it goes first.
        if (!condition_.wait_until(lock, deadline, [this] { return closed_ || dead_ || !writeQueued_; }))
            return HidWriteStatus::TimedOut;
        if (closed_ || dead_)
            return HidWriteStatus::Failed;
        const size_t size = std::min(report.size(), writeBuffer_.size());
        std::memcpy(writeBuffer_.data(), report.data(), size);
        writeSize_ = size;
        writeQueued_ = true;
        const uint64_t ticket = ++writeTicket_;
        condition_.notify_all();
        if (!condition_.wait_until(lock, deadline, [&] { return closed_ || dead_ || writeDone_ >= ticket; }))
            return HidWriteStatus::TimedOut;
        if (writeDone_ < ticket)
            return HidWriteStatus::Failed;
        return writeOk_ ? HidWriteStatus::Written : HidWriteStatus::Failed;
    }

    HidReadResult Read(std::span<uint8_t> buffer, std::chrono::milliseconds limit)
    {
        {
            std::lock_guard lock(mutex_);
            readUntil_ = std::max(readUntil_, std::chrono::steady_clock::now() + limit);
        }
        condition_.notify_all();
        const HidReadResult result = queue_.Pop(buffer, limit);
        std::lock_guard lock(mutex_);
        readUntil_ = {};
        return result;
    }

    // The kernel's buffer is emptied right before the next write, within that write's limit.
    void DropPending()
    {
        queue_.Clear();
        std::lock_guard lock(mutex_);
        drainBeforeWrite_ = true;
    }

    void Close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        queue_.Fail();
        condition_.notify_all();
    }

    const std::shared_ptr<std::atomic<bool>>& removalReported() const { return removalReported_; }

    void Loop()
    {
        std::array<uint8_t, ReportQueue::kSlotSize> buffer{};
        std::unique_lock lock(mutex_);
        while (!closed_ && !dead_) {
            const bool work = condition_.wait_for(lock, kNodeCheckPeriod, [this] {
                return closed_ || writeQueued_ || std::chrono::steady_clock::now() < readUntil_;
            });
            if (closed_)
                break;
            if (!work) {
                lock.unlock();
                const bool gone = node_->Gone();
                lock.lock();
                if (gone)
                    Ended();
                continue;
            }
            if (writeQueued_) {
                const bool drain = std::exchange(drainBeforeWrite_, false);
                lock.unlock();
                int read = 0;
                if (drain) {
                    while ((read = hid_read_timeout(device_, buffer.data(), buffer.size(), 0)) > 0) {
                    }
                    queue_.Clear();
                }
                const int written = read < 0 ? -1 : hid_write(device_, writeBuffer_.data(), writeSize_);
                const bool gone = read < 0 || (written < 0 && node_->Gone());
                lock.lock();
                writeOk_ = written == static_cast<int>(writeSize_);
                writeQueued_ = false;
                writeDone_ = writeTicket_;
                condition_.notify_all();
                if (gone)
                    Ended();
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                readUntil_ - std::chrono::steady_clock::now());
            const int slice = static_cast<int>(std::clamp(left, std::chrono::milliseconds{1}, kReadSlice).count());
            lock.unlock();
            // hidapi hands reports over without the report id; give the link the 0 it expects.
            buffer[0] = 0;
            const int n = hid_read_timeout(device_, buffer.data() + 1, buffer.size() - 1, slice);
            if (n > 0)
                queue_.Push(buffer.data(), static_cast<size_t>(n) + 1);
            lock.lock();
            if (n < 0)
                Ended(); // signals cannot reach this thread: the node failed
        }
        lock.unlock();
        queue_.Fail();
        hid_close(device_);
        node_.reset(); // the node is free for other programs again
        --notices_->ioThreads;
    }

private:
    // Final, with mutex_ held: a failed handle is never used again, and its end counts as the
    // device's removal (once per open, also when the system reports it too, or not at all).
    void Ended()
    {
        dead_ = true;
        queue_.Fail();
        condition_.notify_all();
        if (!closed_ && !removalReported_->exchange(true))
            notices_->Ended(path_);
    }

    hid_device* const device_;
    const std::string path_;
    std::unique_ptr<HidapiNode> node_;
    const std::shared_ptr<HidapiNotices> notices_;
    const std::shared_ptr<std::atomic<bool>> removalReported_ = std::make_shared<std::atomic<bool>>(false);
    ReportQueue queue_;

    std::mutex mutex_;
    std::condition_variable condition_;
    bool closed_ = false;
    bool dead_ = false;
    bool drainBeforeWrite_ = false;
    std::array<uint8_t, 1024> writeBuffer_{};
    size_t writeSize_ = 0;
    bool writeQueued_ = false;
    bool writeOk_ = false;
    uint64_t writeTicket_ = 0;
    uint64_t writeDone_ = 0;
    std::chrono::steady_clock::time_point readUntil_{};
};

} // namespace

class HidapiHandle final : public HidHandle {
public:
    HidapiHandle(hid_device* device, std::string path, std::unique_ptr<HidapiNode> node,
                 std::shared_ptr<HidapiNotices> notices)
        : io_(std::make_shared<HidapiIo>(device, std::move(path), std::move(node), notices))
    {
        ++notices->ioThreads;
        HidapiNode::StartThread([io = io_] { io->Loop(); }).detach();
    }

    ~HidapiHandle() override { io_->Close(); }

    HidWriteStatus Write(std::span<const uint8_t> report, std::chrono::milliseconds limit) override
    {
        return io_->Write(report, limit);
    }
    HidReadResult Read(std::span<uint8_t> buffer, std::chrono::milliseconds limit) override
    {
        return io_->Read(buffer, limit);
    }
    void DropPending() override { io_->DropPending(); }
    void Close() override { io_->Close(); }

    const std::shared_ptr<std::atomic<bool>>& removalReported() const { return io_->removalReported(); }

private:
    const std::shared_ptr<HidapiIo> io_;
};

std::vector<std::string> HidapiBackend::Enumerate()
{
    std::vector<std::string> paths;
    std::map<std::string, HidAttributes> attributes;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info; info = info->next) {
        // hidapi lists a path once per top-level collection.
        if (!info->path || attributes.contains(info->path))
            continue;
        paths.emplace_back(info->path);
        attributes[info->path] = {info->vendor_id, info->product_id, info->release_number};
    }
    hid_free_enumeration(list);

    // Another interface with a watch's ids (a keyboard, say) goes after the protocol interfaces.
    std::stable_partition(paths.begin(), paths.end(), [&](const std::string& path) {
        const HidAttributes& a = attributes.at(path);
        return !MatchKnownModel(a.vendorId, a.productId, a.releaseNumber) || SpeaksWatchProtocol(path);
    });

    std::lock_guard lock(mutex_);
    attributes_ = std::move(attributes);
    return paths;
}

std::optional<HidAttributes> HidapiBackend::ReadAttributes(const std::string& path)
{
    std::lock_guard lock(mutex_);
    const auto found = attributes_.find(path);
    if (found == attributes_.end())
        return std::nullopt;
    return found->second;
}

HidOpenResult HidapiBackend::Open(const std::string& path)
{
    HidOpenError error = HidOpenError::Failed;
    std::unique_ptr<HidapiNode> node = HidapiNode::Take(path, error);
    if (!node)
        return {nullptr, error};
    hid_device* device = hid_open_path(path.c_str());
    if (!device)
        return {nullptr, HidapiNode::WhyOpenFailed(path)};
    auto handle = std::make_shared<HidapiHandle>(device, path, std::move(node), notices_);
    std::lock_guard lock(mutex_);
    // A closed open is forgotten unless its removal was reported and the system's is still to come; a
    // new open of the same path supersedes the old one.
    std::erase_if(open_, [&path](const OpenInterface& entry) {
        return entry.path == path || (entry.handle.expired() && !*entry.removalReported);
    });
    open_.push_back({path, handle, handle->removalReported()});
    return {handle, HidOpenError::None};
}

void HidapiBackend::SetRemovalCallback(RemovalCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    callback_ = std::move(callback);
}

void HidapiBackend::NodeRemoved(const std::string& path)
{
    {
        std::lock_guard lock(mutex_);
        const auto entry =
            std::find_if(open_.begin(), open_.end(), [&path](const OpenInterface& open) { return open.path == path; });
        if (entry != open_.end()) {
            const bool reported = entry->removalReported->exchange(true);
            open_.erase(entry);
            if (reported)
                return;
        }
    }
    Notify(path);
}

void HidapiBackend::Notify(const std::string& path)
{
    std::lock_guard lock(callbackMutex_);
    if (callback_)
        callback_(path);
}

void HidapiBackend::NotifyEnded()
{
    for (const std::string& path : notices_->Take())
        Notify(path);
}

} // namespace teedesk
