#pragma once
// Runs the operation pages' workers, one at a time, each on its own thread. The transfer
// lock is taken here, once, on the user-interface thread before the worker starts, so nothing
// can slip in before the worker runs, and the window waits for a running worker before it
// lets the device link go.

#include "TransferHost.h"

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CTextProgressCtrl;
class QWidget;
class UiCallBridge;
class WindowDialogs;
class WindowLock;
class WindowTransferHost;

namespace teedesk {
class DeviceLink;
}

class TransferRunner : public QObject {
    Q_OBJECT

public:
    using Work = std::function<teedesk::TransferResult(WindowTransferHost& host)>;
    // On the user-interface thread once the worker has ended.
    using Finished = std::function<void(const teedesk::TransferResult& result)>;

    // The page a worker runs for.
    struct Page {
        QWidget& messageOwner;
        // Its last-seen connection state, read on the worker's thread.
        std::function<bool()> connected;
        // Its button back once the lock is released.
        std::function<void()> restoreButton;
    };

    // `lock`, `progress` and `dialogs` outlive the runner.
    TransferRunner(WindowLock& lock, CTextProgressCtrl& progress, WindowDialogs& dialogs);
    ~TransferRunner() override;

    // False, starting nothing, while a transfer holds the lock or after Shutdown.
    bool Start(teedesk::DeviceLink& link, Page page, Work work, Finished finished = {});
    // From Start until the end of its worker has been handled.
    bool running() const { return m_bRunning; }

    // Releases a worker waiting for this thread, makes it see no connection so that it stops
    // at its next block, and waits for it. Nothing starts afterwards.
    void Shutdown();

signals:
    // After each position a worker set, while it waits for the call to return.
    void progressSet(int position);
    void transferFinished(bool completed);

private slots:
    void OnWorkerEnded();

private:
    struct Ended {
        unsigned generation = 0;
        std::function<void()> restoreButton;
        teedesk::TransferResult result;
        bool lockReleased = false;
        Finished finished;
    };

    // The transfer lock, on the user-interface thread: busy flag, Close grayed, Exit disabled.
    void TakeLock();
    // The page's button restored, Exit and Close enabled, and the busy flag cleared last.
    void ReleaseLock(const std::function<void()>& restoreButton);

    WindowLock& m_lock;
    CTextProgressCtrl& m_progress;
    WindowDialogs& m_dialogs;
    UiCallBridge* m_bridge; // a child of this object
    std::mutex m_endedMutex;
    std::deque<Ended> m_ended; // handed over under our own lock, the event only says "look"

    std::thread m_thread;
    unsigned m_generation = 0;
    bool m_bRunning = false;
    bool m_bShutDown = false;
};
