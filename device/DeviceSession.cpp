#include "DeviceSession.h"

#include "ConnectionState.h"

#include <mutex>

namespace teedesk {

// A handling may still be queued on a user-interface thread when the session goes; the session
// clears `session` first, under the lock a handling runs under, so a late one finds nothing.
struct DeviceSession::Relay {
    std::mutex mutex;
    DeviceSession* session = nullptr;
};

void RunAtOnce(std::function<void()> handling) { handling(); }

DeviceSession::DeviceSession(BackendStack backends, DeviceSessionSettings settings)
    : owned_(std::move(backends)), backend_(owned_.top()), settings_(std::move(settings)),
      link_(std::make_unique<DeviceLink>(backend_, settings_.exchangeLimit))
{
    Publish();
}

DeviceSession::DeviceSession(HidBackend& backend, DeviceSessionSettings settings)
    : backend_(backend), settings_(std::move(settings)),
      link_(std::make_unique<DeviceLink>(backend_, settings_.exchangeLimit))
{
    Publish();
}

void DeviceSession::Publish()
{
    link_->SetDeviceFilter(settings_.devicePath);
    g_bDeviceConnected = 0;
    g_bTransferBusy = 0;
    g_pDeviceLink = link_.get();
}

DeviceSession::~DeviceSession()
{
    // One order, for every program. No handling may start once the session is going, and the
    // backend waits for a notice it is delivering right now. The watcher is joined before the
    // link goes, so it never touches a destroyed link. The backends go last, after the link:
    // the link withdraws its notices from its backend as it goes, so a backend destroyed first
    // would be called after its end (that order was tried once in the CLI and taken back).
    // Wrapper, backend, then the bus the backend's threads still read.
    if (relay_) {
        const std::lock_guard lock(relay_->mutex);
        relay_->session = nullptr;
    }
    link_->RegisterDeviceNotifications({});
    if (watcher_)
        watcher_->Stop();
    g_pDeviceLink = nullptr;
    link_->Close();
    g_bDeviceConnected = 0;
    watcher_.reset();
    link_.reset();
    owned_.wrapper.reset();
    owned_.backend.reset();
    owned_.underneath.reset();
}

void DeviceSession::RouteRemovals(RemovalDispatcher dispatch)
{
    if (!relay_) {
        relay_ = std::make_shared<Relay>();
        relay_->session = this;
    }
    link_->RegisterDeviceNotifications([relay = relay_, dispatch = std::move(dispatch)](const std::string& path) {
        dispatch([relay, path] {
            const std::lock_guard lock(relay->mutex);
            if (relay->session)
                relay->session->HandleRemoval(path);
        });
    });
}

void DeviceSession::StartWatcher(std::chrono::milliseconds pollPeriod)
{
    if (watcher_)
        return;
    watcher_ = std::make_unique<ConnectionWatcher>(*link_, g_hDetectEvent, g_bDeviceConnected, pollPeriod);
    watcher_->Start();
    g_hDetectEvent.Signal(); // the first check at once
}

void DeviceSession::Start(RemovalDispatcher dispatch)
{
    RouteRemovals(std::move(dispatch));
    StartWatcher();
}

void DeviceSession::HandleRemoval(const std::string& removedPath)
{
    HandleDeviceRemoval(*link_, removedPath, g_hDetectEvent, g_bDeviceConnected);
}

int DeviceSession::watcherChecks() const { return watcher_ ? watcher_->checks() : 0; }

void HandleDeviceRemoval(DeviceLink& link, const std::string& removedPath, DetectEvent& detectEvent,
                         std::atomic<int>& deviceConnected)
{
    if (!link.MatchesDevicePath(removedPath))
        return;
    // Also when nothing is open yet: a discovery opening this interface must not install its handle.
    link.Close();
    deviceConnected = 0;
    detectEvent.Signal();
}

} // namespace teedesk
