/*
 * Carries out a worker's progress, text and message calls on the user-interface thread through the
 * bridge, and reports the connection as the page last saw it until the bridge closes. The runner
 * supplies the progressed and unlock calls and reads released() after the worker returns.
 */
#include "WindowTransferHost.h"

#include "CTextProgressCtrl.h"
#include "MessageBoxes.h"
#include "UiCallBridge.h"
#include "WindowDialogs.h"

#include <QString>

WindowTransferHost::WindowTransferHost(UiCallBridge& bridge, const View& view, std::function<bool()> connected,
                                       teedesk::DeviceLink& link, Calls calls)
    : m_bridge(bridge), m_view(view), m_connected(std::move(connected)), m_link(link), m_calls(std::move(calls))
{
}

void WindowTransferHost::SetProgressPos(int position)
{
    m_bridge.Call([this, position] {
        m_view.progress.SetPos(position);
        if (m_calls.progressed)
            m_calls.progressed(position);
    });
}

void WindowTransferHost::SetProgressText(const std::string& textUtf8)
{
    m_bridge.Call([this, &textUtf8] { m_view.progress.setText(QString::fromStdString(textUtf8)); });
}

void WindowTransferHost::ShowMessage(const std::string& textUtf8, const std::string& caption,
                                     teedesk::MessageIcon icon)
{
    m_bridge.Call([this, &textUtf8, &caption, icon] {
        m_view.dialogs.messageBoxes().Show(&m_view.messageOwner, QString::fromStdString(textUtf8),
                                           QString::fromStdString(caption), icon);
    });
}

bool WindowTransferHost::IsConnected()
{
    // Once the bridge is closed, no connection is reported whatever the page last saw, so the
    // worker stops at its next check.
    return !m_bridge.closed() && m_connected();
}

void WindowTransferHost::UnlockTransfer()
{
    // m_bReleased is set only when Call reports the unlock ran; the runner releases the lock
    // itself when it stayed false.
    if (m_bridge.Call([this] { m_calls.unlock(); }))
        m_bReleased = true;
}

bool WindowTransferHost::ending() const
{
    return m_bridge.closed();
}
