/*
 * Finds a visible dialog window of this process by walking every top-level window with EnumWindows
 * and keeping only those of the standard dialog class. It tells the file dialog from its own
 * message boxes by whether a child with the name-field id exists. It drives the chosen window by
 * setting that field's text or by posting WM_COMMAND. Every public call searches afresh through
 * Find, so nothing is kept between calls. Posted commands take effect only later, when the
 * dialog's own message loop handles them.
 */
#include "NativeFileDialog.h"

#include <windows.h>

#include <array>

namespace {

// The name field of the system's file dialog (edt1 of the common dialogs).
constexpr int kNameField = 1152;

struct Search {
    bool fileDialog = false; // else a box of the dialog's own, which has no name field
    HWND found = nullptr;
};

// GetClassNameW cuts a longer class name to fit the 16-character buffer, so such a window never
// compares equal and is skipped.
bool IsDialog(HWND window)
{
    std::array<wchar_t, 16> name{};
    return GetClassNameW(window, name.data(), static_cast<int>(name.size())) > 0 &&
           std::wstring_view(name.data()) == L"#32770";
}

// EnumWindows calls this once per top-level window, with context pointing at Find's Search.
// Returning TRUE goes on to the next window. Returning FALSE stops the walk, so when several
// windows match, the first one in enumeration order is kept.
BOOL CALLBACK Visit(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<Search*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || !IsDialog(window))
        return TRUE;
    // A window qualifies only when having a name field agrees with what the search asks for: the
    // file dialog when fileDialog is true, any other dialog box when it is false.
    if ((GetDlgItem(window, kNameField) != nullptr) != search.fileDialog)
        return TRUE;
    search.found = window;
    return FALSE;
}

HWND Find(bool fileDialog)
{
    Search search{fileDialog, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

bool NativeFileDialog::Shown()
{
    return Find(true) != nullptr;
}

bool NativeFileDialog::AnswerOwnBox()
{
    const HWND box = Find(false);
    if (box != nullptr)
        PostMessageW(box, WM_COMMAND, IDNO, 0);
    return box != nullptr;
}

QString NativeFileDialog::Name()
{
    std::array<wchar_t, MAX_PATH> text{};
    const UINT length = GetDlgItemTextW(Find(true), kNameField, text.data(), static_cast<int>(text.size()));
    return QString::fromWCharArray(text.data(), static_cast<int>(length));
}

void NativeFileDialog::Choose(const QString& path)
{
    const HWND dialog = Find(true);
    // utf16() gives a null-terminated UTF-16 buffer, which matches wchar_t on Windows; the text is
    // in place before IDOK is posted.
    SetDlgItemTextW(dialog, kNameField, reinterpret_cast<const wchar_t*>(path.utf16()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

void NativeFileDialog::Cancel()
{
    PostMessageW(Find(true), WM_COMMAND, IDCANCEL, 0);
}
