// The hidapi backend's Windows side: removals from the device notifications of the HID
// interface class, received by a message-only window on a thread of the backend's own, and the
// watch's protocol interface told by the report lengths the HID services give.
#include "HidapiBackend.h"

#include "DevicePath.h"
#include "HidapiNode.h"
#include "HidapiNotices.h"
#include "ReportDescriptor.h"
#include "SystemFile.h"

#include <hidapi.h>

#include <condition_variable>
#include <cstddef>
#include <cwchar>
#include <string_view>
#include <thread>

// clang-format off
#include <windows.h>
#include <dbt.h>
// The HID services' header declares them without C linkage.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

namespace teedesk {

namespace {

constexpr wchar_t kWindowClass[] = L"TeeDeskHidNotices";
constexpr UINT kHandlesEnded = WM_APP + 1;
constexpr UINT kStopMonitor = WM_APP + 2;

std::string Utf8(std::wstring_view wide)
{
    const std::u8string bytes = std::filesystem::path(wide).u8string();
    return {bytes.begin(), bytes.end()};
}

} // namespace

struct HidapiBackend::Monitor {
    std::thread thread;
    DWORD threadId = 0;
    std::mutex mutex; // started, problem
    std::condition_variable ready;
    bool started = false;
    std::string problem;

    void Loop(HidapiBackend& backend);
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void InterfaceRemoved(HidapiBackend& backend, const DEV_BROADCAST_HDR& notice);
};

HidapiBackend::HidapiBackend() : notices_(std::make_shared<HidapiNotices>()), monitor_(std::make_unique<Monitor>())
{
    hid_init();
    monitor_->thread = HidapiNode::StartThread([this] { monitor_->Loop(*this); });
    std::unique_lock lock(monitor_->mutex);
    monitor_->ready.wait(lock, [this] { return monitor_->started; });
    noticeProblem_ = monitor_->problem;
    notices_->wake = [thread = monitor_->threadId] { PostThreadMessageW(thread, kHandlesEnded, 0, 0); };
}

HidapiBackend::~HidapiBackend()
{
    {
        std::lock_guard lock(notices_->mutex);
        notices_->open = false;
        // Only a full queue refuses the message, and the thread is emptying it.
        while (!PostThreadMessageW(monitor_->threadId, kStopMonitor, 0, 0))
            std::this_thread::yield();
    }
    monitor_->thread.join();
    // A closed handle whose write the system still holds finishes later, still using hidapi.
    if (notices_->ioThreads == 0)
        hid_exit();
}

void HidapiBackend::Monitor::Loop(HidapiBackend& backend)
{
    MSG message{};
    // The thread's queue exists from here on, so the backend may post to it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    threadId = GetCurrentThreadId();

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass); // fails harmlessly once another backend registered it
    const HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        windowClass.hInstance, &backend);
    HDEVNOTIFY registration = nullptr;
    if (window) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        HidD_GetHidGuid(&filter.dbcc_classguid);
        registration = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    {
        std::lock_guard lock(mutex);
        if (!registration)
            problem = "cannot receive Windows' device notifications: an unplugged watch is noticed only when "
                      "the next exchange with it fails";
        started = true;
    }
    ready.notify_all();

    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd) {
            DispatchMessageW(&message);
            continue;
        }
        if (message.message == kHandlesEnded || message.message == kStopMonitor)
            backend.NotifyEnded();
        if (message.message == kStopMonitor)
            break;
    }
    if (registration)
        UnregisterDeviceNotification(registration);
    if (window)
        DestroyWindow(window);
}

LRESULT CALLBACK HidapiBackend::Monitor::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == WM_DEVICECHANGE && wParam == DBT_DEVICEREMOVECOMPLETE && lParam) {
        auto* backend = reinterpret_cast<HidapiBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (backend)
            InterfaceRemoved(*backend, *reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam));
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void HidapiBackend::Monitor::InterfaceRemoved(HidapiBackend& backend, const DEV_BROADCAST_HDR& notice)
{
    constexpr size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (notice.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || notice.dbch_size <= kNameOffset)
        return;
    const auto& removed = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W&>(notice);
    // The name ends with the notice, terminated or not.
    const size_t room = (notice.dbch_size - kNameOffset) / sizeof(wchar_t);
    const std::string name = Utf8({removed.dbcc_name, wcsnlen(removed.dbcc_name, room)});
    if (const auto path = backend.KnownPath(name))
        backend.NodeRemoved(*path);
}

std::optional<std::string> HidapiBackend::KnownPath(const std::string& systemName)
{
    std::lock_guard lock(mutex_);
    for (const auto& [path, attributes] : attributes_)
        if (DevicePath::Same(path, systemName))
            return path;
    for (const OpenInterface& entry : open_)
        if (DevicePath::Same(entry.path, systemName))
            return entry.path;
    return std::nullopt;
}

bool HidapiBackend::SpeaksWatchProtocol(const std::string& path) const
{
    // No access asked: the HID services answer this also for an interface the system holds.
    const HANDLE device = CreateFileW(SystemFile::Path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return true; // nothing to tell it by: it keeps its place
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    HIDP_CAPS caps{};
    const bool known =
        HidD_GetPreparsedData(device, &preparsed) && HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    if (preparsed)
        HidD_FreePreparsedData(preparsed);
    CloseHandle(device);
    if (!known)
        return true;
    // The lengths count the report id byte, also where the interface has no ids.
    ReportDescriptor descriptor;
    descriptor.usagePage = caps.UsagePage;
    descriptor.inputBits = caps.InputReportByteLength > 0 ? (caps.InputReportByteLength - 1u) * 8u : 0;
    descriptor.outputBits = caps.OutputReportByteLength > 0 ? (caps.OutputReportByteLength - 1u) * 8u : 0;
    return descriptor.IsWatchProtocol();
}

} // namespace teedesk
