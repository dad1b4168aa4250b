#include "HidNoticeSender.h"

#include <cstddef>
#include <cstring>
#include <vector>

// clang-format off
#include <windows.h>
#include <dbt.h>
// The HID services' header declares them without C linkage.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

namespace teedesk::test {

namespace {

HWND NoticeWindow()
{
    return FindWindowExW(HWND_MESSAGE, nullptr, L"TeeDeskHidNotices", nullptr);
}

bool Send(const std::wstring& name, size_t statedCharacters, bool terminated)
{
    const HWND window = NoticeWindow();
    if (!window)
        return false;
    constexpr size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    // Room for the whole name and more, so a reader that ignores the stated size would find it.
    std::vector<wchar_t> storage(kNameOffset / sizeof(wchar_t) + name.size() + 8, L'\0');
    auto* notice = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
    notice->dbcc_size = static_cast<DWORD>(kNameOffset + (statedCharacters + (terminated ? 1 : 0)) * sizeof(wchar_t));
    notice->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&notice->dbcc_classguid);
    std::memcpy(notice->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(notice));
    return true;
}

} // namespace

bool HidNoticeSender::WindowExists()
{
    return NoticeWindow() != nullptr;
}

bool HidNoticeSender::SendRemoval(const std::wstring& interfaceName)
{
    return Send(interfaceName, interfaceName.size(), true);
}

bool HidNoticeSender::SendCutRemoval(const std::wstring& interfaceName, size_t keptCharacters)
{
    return Send(interfaceName, keptCharacters, false);
}

} // namespace teedesk::test
