#pragma once

// The program's name as the desktop shows it, for captions of our own. Not given to Qt as the
// display name: on X11 that would be appended to every caption, and the captions are fixed.
inline constexpr const char* kAppDisplayName = "TeeDesk";
