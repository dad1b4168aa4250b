#pragma once

// The program's name as the desktop shows it, for captions of our own.
inline constexpr const char* kAppDisplayName = "TeeDesk";
