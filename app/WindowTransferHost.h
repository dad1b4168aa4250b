#pragma once
// The transfer host of the window: a worker's calls carried out by the user-interface thread
// on the shared progress bar and the message boxes while the worker waits.

#include "TransferHost.h"

#include <atomic>
#include <functional>

class CTextProgressCtrl;
class QWidget;
class UiCallBridge;
class WindowDialogs;

namespace teedesk {
class DeviceLink;
}

class WindowTransferHost : public teedesk::TransferHost {
public:
    // Where a worker's output goes: the bar, and message boxes owned by `messageOwner`.
    struct View {
        CTextProgressCtrl& progress;
        WindowDialogs& dialogs;
        QWidget& messageOwner;
    };
    // Run on the user-interface thread: after the bar has moved, and to release the lock.
    struct Calls {
        std::function<void(int position)> progressed;
        std::function<void()> unlock;
    };

    // `connected` is the page's last-seen connection state, read on the worker's thread.
    WindowTransferHost(UiCallBridge& bridge, const View& view, std::function<bool()> connected,
                       teedesk::DeviceLink& link, Calls calls);

    void SetProgressPos(int position) override;
    void SetProgressText(const std::string& textUtf8) override;
    void ShowMessage(const std::string& textUtf8, const std::string& caption, teedesk::MessageIcon icon) override;
    bool IsConnected() override;
    // The runner takes the lock before the worker starts; there is nothing left to take.
    void LockTransfer() override {}
    void UnlockTransfer() override;

    teedesk::DeviceLink& link() const { return m_link; }
    // True once the window is going: the worker should stop at its next check.
    bool ending() const;
    bool released() const { return m_bReleased.load(); }

private:
    UiCallBridge& m_bridge;
    View m_view;
    std::function<bool()> m_connected;
    teedesk::DeviceLink& m_link;
    Calls m_calls;
    std::atomic<bool> m_bReleased{false};
};
