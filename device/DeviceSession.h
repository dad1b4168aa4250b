#pragma once
// One device session: the backend, the one device link on it and the connection watcher, the
// routing of removal notices and the process-wide flags, set up and torn down in one place.

#include "BackendStack.h"
#include "ConnectionWatcher.h"
#include "DetectEvent.h"
#include "DeviceLink.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace teedesk {

struct DeviceSessionSettings {
    std::string devicePath; // only this interface is considered (empty: any)
    std::chrono::milliseconds exchangeLimit = kExchangeTimeLimit;
};

// Runs the handling of one removal notice. Called on the backend's notice thread: the window
// posts the handling to its user-interface thread, the CLI and the tests run it there and then.
using RemovalDispatcher = std::function<void(std::function<void()> handling)>;

void RunAtOnce(std::function<void()> handling);

class DeviceSession {
public:
    // Owns the backends; they go after the link and the watcher.
    explicit DeviceSession(BackendStack backends, DeviceSessionSettings settings = {});
    // On a backend the caller keeps until the session has gone.
    explicit DeviceSession(HidBackend& backend, DeviceSessionSettings settings = {});
    ~DeviceSession();

    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    HidBackend& backend() const { return backend_; }
    DeviceLink& link() const { return *link_; }

    // Removal notices of the backend reach HandleRemoval through `dispatch`.
    void RouteRemovals(RemovalDispatcher dispatch);
    // The connection watcher, its first check at once.
    void StartWatcher(std::chrono::milliseconds pollPeriod = kWatcherPollPeriod);
    // Both, as the programs run a session.
    void Start(RemovalDispatcher dispatch);

    // The device-change handling for a removed interface, on the thread the dispatcher chose.
    void HandleRemoval(const std::string& removedPath);

    // Checks the watcher has completed (0 without one).
    int watcherChecks() const;

private:
    struct Relay;

    // The link, with the flags cleared for a session that starts.
    void Publish();

    BackendStack owned_;
    HidBackend& backend_;
    const DeviceSessionSettings settings_;
    std::unique_ptr<DeviceLink> link_;
    std::unique_ptr<ConnectionWatcher> watcher_;
    std::shared_ptr<Relay> relay_;
};

// The device-change handling itself. A removal of the open interface closes the link, also when
// the watch is open but failed its identity check, then wakes the watcher.
void HandleDeviceRemoval(DeviceLink& link, const std::string& removedPath, DetectEvent& detectEvent,
                         std::atomic<int>& deviceConnected);

} // namespace teedesk
