#include "InProcessBus.h"

#include "ReportQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace teedesk::sim {

namespace {

// Output reports waiting for the watch's thread; a writer beyond them waits as on a full socket.
constexpr size_t kInboxReports = 16;

// One granted open: what the host reads, and whether the host closed it.
struct Connection {
    ReportQueue input;
    bool closed = false; // guarded by the bus's mutex
};

struct OutputReport {
    std::shared_ptr<Connection> from;
    std::vector<uint8_t> bytes;
};

// One interface as the host sees it. Shared by its port and the host's handles, so either may
// outlive the other; everything but the constants is guarded by the bus's mutex.
struct Interface {
    Interface(std::string path, HidAttributes attributes) : path(std::move(path)), attributes(attributes) {}

    const std::string path;
    const HidAttributes attributes;
    bool plugged = false;
    bool refuseOpen = false;
    std::shared_ptr<Connection> granted;
    std::deque<OutputReport> inbox;
    // Output reports arrived, room in the inbox, the open closed, or the interface gone.
    std::condition_variable changed;
};

} // namespace

struct InProcessBus::Wires {
    std::mutex mutex;
    std::condition_variable noticed;
    std::vector<std::shared_ptr<Interface>> interfaces; // every port's, plugged or not
    std::deque<std::string> removals;
    bool busGone = false;

    // Held while the callback runs, so that once it is replaced no call of the old one is
    // under way: its owner may go right after.
    std::mutex callbackMutex;
    RemovalCallback callback;

    std::shared_ptr<Interface> PluggedAt(const std::string& path) const
    {
        const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                        [&path](const auto& i) { return i->plugged && i->path == path; });
        return found == interfaces.end() ? nullptr : *found;
    }
};

namespace {

class BusHandle final : public HidHandle {
public:
    BusHandle(std::shared_ptr<InProcessBus::Wires> wires, std::shared_ptr<Interface> interface,
              std::shared_ptr<Connection> connection)
        : wires_(std::move(wires)), interface_(std::move(interface)), connection_(std::move(connection))
    {
    }

    ~BusHandle() override { Close(); }

    HidWriteStatus Write(std::span<const uint8_t> report, std::chrono::milliseconds limit) override
    {
        std::unique_lock lock(wires_->mutex);
        auto cut = [this] { return connection_->closed || interface_->granted != connection_; };
        if (!interface_->changed.wait_for(lock, limit,
                                          [&] { return cut() || interface_->inbox.size() < kInboxReports; }))
            return HidWriteStatus::TimedOut;
        if (cut())
            return HidWriteStatus::Failed;
        interface_->inbox.push_back({connection_, std::vector<uint8_t>(report.begin(), report.end())});
        interface_->changed.notify_all();
        return HidWriteStatus::Written;
    }

    HidReadResult Read(std::span<uint8_t> buffer, std::chrono::milliseconds limit) override
    {
        return connection_->input.Pop(buffer, limit);
    }

    void DropPending() override { connection_->input.Clear(); }

    void Close() override
    {
        {
            std::lock_guard lock(wires_->mutex);
            if (connection_->closed)
                return;
            connection_->closed = true;
            // The interface is free for the next open; what this open wrote and the watch has
            // not taken yet goes with it.
            if (interface_->granted == connection_)
                interface_->granted.reset();
            std::erase_if(interface_->inbox, [this](const OutputReport& r) { return r.from == connection_; });
            interface_->changed.notify_all();
        }
        connection_->input.Fail();
    }

private:
    const std::shared_ptr<InProcessBus::Wires> wires_;
    const std::shared_ptr<Interface> interface_;
    const std::shared_ptr<Connection> connection_;
};

class BusPort final : public WatchPort {
public:
    BusPort(std::shared_ptr<InProcessBus::Wires> wires, std::string path, HidAttributes attributes)
        : wires_(std::move(wires)), interface_(std::make_shared<Interface>(std::move(path), attributes))
    {
        std::lock_guard lock(wires_->mutex);
        wires_->interfaces.push_back(interface_);
    }

    ~BusPort() override
    {
        Unplug();
        std::lock_guard lock(wires_->mutex);
        std::erase(wires_->interfaces, interface_);
    }

    BusPort(const BusPort&) = delete;
    BusPort& operator=(const BusPort&) = delete;

    void SetHandler(ReportHandler handler) override
    {
        std::lock_guard lock(handlerMutex_);
        handler_ = std::move(handler);
    }

    bool SetRefuseOpen(bool refuse) override
    {
        std::lock_guard lock(wires_->mutex);
        interface_->refuseOpen = refuse;
        return true;
    }

    bool Plug() override
    {
        std::lock_guard lifecycle(lifecycleMutex_);
        std::lock_guard lock(wires_->mutex);
        if (interface_->plugged)
            return true;
        // Without the bus nobody could see it; another watch at the path would be cut off.
        if (wires_->busGone || wires_->PluggedAt(interface_->path))
            return false;
        interface_->plugged = true;
        device_ = std::thread([this] { DeviceLoop(); });
        return true;
    }

    // From any thread but the port's own (its handler), which it joins.
    void Unplug() override
    {
        std::lock_guard lifecycle(lifecycleMutex_);
        std::shared_ptr<Connection> cut;
        {
            std::lock_guard lock(wires_->mutex);
            if (!interface_->plugged)
                return;
            // Gone from the bus before the open fails, as a real removal goes.
            interface_->plugged = false;
            cut = std::move(interface_->granted);
            interface_->inbox.clear();
            interface_->changed.notify_all();
            if (!wires_->busGone) {
                wires_->removals.push_back(interface_->path);
                wires_->noticed.notify_all();
            }
        }
        if (cut)
            cut->input.Fail();
        device_.join();
    }

    bool plugged() const override
    {
        std::lock_guard lock(wires_->mutex);
        return interface_->plugged;
    }

    bool held() const override
    {
        std::lock_guard lock(wires_->mutex);
        return interface_->granted != nullptr;
    }

    bool Send(std::span<const uint8_t> report) override
    {
        std::shared_ptr<Connection> to;
        {
            std::lock_guard lock(wires_->mutex);
            to = interface_->granted;
        }
        if (!to)
            return false;
        to->input.Push(report.data(), report.size());
        return true;
    }

    const std::string& path() const override { return interface_->path; }

private:
    // Hands output reports to the handler one by one, as the socket bus's device thread does.
    void DeviceLoop()
    {
        for (;;) {
            OutputReport report;
            {
                std::unique_lock lock(wires_->mutex);
                interface_->changed.wait(lock, [this] { return !interface_->plugged || !interface_->inbox.empty(); });
                if (!interface_->plugged)
                    return;
                report = std::move(interface_->inbox.front());
                interface_->inbox.pop_front();
                interface_->changed.notify_all();
            }
            ReportHandler handler;
            {
                std::lock_guard lock(handlerMutex_);
                handler = handler_;
            }
            if (handler)
                handler(report.bytes);
        }
    }

    const std::shared_ptr<InProcessBus::Wires> wires_;
    const std::shared_ptr<Interface> interface_;
    std::mutex handlerMutex_;
    ReportHandler handler_;
    std::mutex lifecycleMutex_; // Plug and Unplug, so the device thread is joined before another starts
    std::thread device_;
};

} // namespace

InProcessBus::InProcessBus() : wires_(std::make_shared<Wires>())
{
    notices_ = std::thread([this] { NoticeLoop(); });
}

InProcessBus::~InProcessBus()
{
    {
        std::lock_guard lock(wires_->mutex);
        wires_->busGone = true;
    }
    wires_->noticed.notify_all();
    notices_.join();
}

std::unique_ptr<WatchPort> InProcessBus::AddPort(std::string path, HidAttributes attributes)
{
    return std::make_unique<BusPort>(wires_, std::move(path), attributes);
}

std::vector<std::string> InProcessBus::Enumerate()
{
    std::vector<std::string> paths;
    {
        std::lock_guard lock(wires_->mutex);
        for (const auto& interface : wires_->interfaces)
            if (interface->plugged)
                paths.push_back(interface->path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::optional<HidAttributes> InProcessBus::ReadAttributes(const std::string& path)
{
    std::lock_guard lock(wires_->mutex);
    const std::shared_ptr<Interface> interface = wires_->PluggedAt(path);
    if (!interface)
        return std::nullopt;
    return interface->attributes;
}

HidOpenResult InProcessBus::Open(const std::string& path)
{
    std::lock_guard lock(wires_->mutex);
    std::shared_ptr<Interface> interface = wires_->PluggedAt(path);
    if (!interface)
        return {nullptr, HidOpenError::Failed};
    if (interface->refuseOpen || interface->granted)
        return {nullptr, HidOpenError::Busy};
    interface->granted = std::make_shared<Connection>();
    return {std::make_shared<BusHandle>(wires_, interface, interface->granted), HidOpenError::None};
}

void InProcessBus::SetRemovalCallback(RemovalCallback callback)
{
    std::lock_guard lock(wires_->callbackMutex);
    wires_->callback = std::move(callback);
}

void InProcessBus::NoticeLoop()
{
    std::unique_lock lock(wires_->mutex);
    for (;;) {
        wires_->noticed.wait(lock, [this] { return wires_->busGone || !wires_->removals.empty(); });
        if (wires_->busGone)
            return;
        const std::string path = std::move(wires_->removals.front());
        wires_->removals.pop_front();
        lock.unlock();
        {
            std::lock_guard callbackLock(wires_->callbackMutex);
            if (wires_->callback)
                wires_->callback(path);
        }
        lock.lock();
    }
}

} // namespace teedesk::sim
