/*
 * Starts each page's worker on one std::thread after taking the transfer lock on the
 * user-interface thread, and returns the worker's result through a mutex-guarded queue that a
 * queued OnWorkerEnded call drains. A generation counter tells the handler whether a record
 * belongs to the current thread, which it then joins. Shutdown closes the bridge, joins, and
 * clears the busy flag itself when no end was handled.
 */
#include "TransferRunner.h"

#include "ConnectionState.h"
#include "UiCallBridge.h"
#include "WindowLock.h"
#include "WindowTransferHost.h"

TransferRunner::TransferRunner(WindowLock& lock, CTextProgressCtrl& progress, WindowDialogs& dialogs)
    : m_lock(lock), m_progress(progress), m_dialogs(dialogs), m_bridge(new UiCallBridge(this))
{
}

TransferRunner::~TransferRunner()
{
    Shutdown();
}

void TransferRunner::TakeLock()
{
    g_bTransferBusy = 1;
    m_lock.SetCloseEnabled(false);
    m_lock.SetExitEnabled(false);
}

void TransferRunner::ReleaseLock(const std::function<void()>& restoreButton)
{
    restoreButton();
    m_lock.SetExitEnabled(true);
    m_lock.SetCloseEnabled(true);
    g_bTransferBusy = 0;
}

bool TransferRunner::Start(teedesk::DeviceLink& link, Page page, Work work, Finished finished)
{
    // The busy flag is shared, so a lock held by anyone, not only this runner, makes Start refuse.
    if (m_bShutDown || g_bTransferBusy != 0)
        return false;
    // A worker that has released the lock has nothing left to do but return.
    if (m_thread.joinable())
        m_thread.join();

    TakeLock();
    m_bRunning = true;
    // Example: the second Start gives generation 2, and only a record carrying 2 joins the thread
    // and clears m_bRunning.
    const unsigned generation = ++m_generation;
    WindowTransferHost::Calls calls;
    calls.progressed = [this](int position) { emit progressSet(position); };
    // Copied here because the same function is moved into the thread below and kept for the
    // fallback release.
    calls.unlock = [this, restore = page.restoreButton] { ReleaseLock(restore); };
    auto host = std::make_unique<WindowTransferHost>(
        *m_bridge, WindowTransferHost::View{m_progress, m_dialogs, page.messageOwner}, std::move(page.connected),
        link, std::move(calls));
    m_thread = std::thread([this, generation, restore = std::move(page.restoreButton), host = std::move(host),
                            work = std::move(work), finished = std::move(finished)]() mutable {
        const teedesk::TransferResult result = work(*host);
        const bool released = host->released();
        // The host is destroyed on the worker's thread before the record is queued.
        host.reset();
        {
            const std::lock_guard lock(m_endedMutex);
            m_ended.push_back({generation, std::move(restore), result, released, std::move(finished)});
        }
        // The queued call only says "look"; the data travels through m_ended under the mutex.
        QMetaObject::invokeMethod(this, "OnWorkerEnded", Qt::QueuedConnection);
    });
    return true;
}

void TransferRunner::OnWorkerEnded()
{
    // Drains the whole queue, so one call can handle records whose own calls later find nothing.
    for (;;) {
        Ended ended;
        {
            const std::lock_guard lock(m_endedMutex);
            if (m_bShutDown || m_ended.empty())
                return;
            ended = std::move(m_ended.front());
            m_ended.pop_front();
        }
        // A record from an older generation had its thread joined by the Start that replaced it.
        if (ended.generation == m_generation) {
            if (m_thread.joinable())
                m_thread.join();
            m_bRunning = false;
        }
        // Every worker unlocks on its way out; should one not, the page is not left locked.
        if (!ended.lockReleased && g_bTransferBusy != 0 && !m_bRunning)
            ReleaseLock(ended.restoreButton);
        // finished runs before transferFinished, so the page has handled the result before signal
        // listeners run.
        if (ended.finished)
            ended.finished(ended.result);
        emit transferFinished(ended.result.completed);
    }
}

void TransferRunner::Shutdown()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    // Closing the bridge first frees a worker waiting on this thread, so the join cannot wait
    // forever.
    m_bridge->Close();
    if (m_thread.joinable())
        m_thread.join();
    // Still running means no end was handled, so the release call never ran.
    if (m_bRunning) {
        m_bRunning = false;
        g_bTransferBusy = 0; // its release call could not run any more
    }
}
