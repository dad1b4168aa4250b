#pragma once
// Plays the system's part toward the hidapi backend's notification window on Windows: a removal
// notice for an interface of the HID class, sent the way Windows sends it.

#include <string>

namespace teedesk::test {

class HidNoticeSender {
public:
    // The backend's window exists (one backend at a time in a test).
    static bool WindowExists();
    // Returns once the backend's window procedure has handled the notice.
    static bool SendRemoval(const std::wstring& interfaceName);
    // A notice whose stated size ends inside the name, with no terminator.
    static bool SendCutRemoval(const std::wstring& interfaceName, size_t keptCharacters);
};

} // namespace teedesk::test
