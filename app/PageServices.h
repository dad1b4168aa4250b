#pragma once
// What the main window lends its pages, built by the window before them and outliving them.

#include <QFont>
#include <functional>

class CTextProgressCtrl;
class TransferRunner;
class WindowDialogs;

namespace teedesk {
class DeviceLink;
}

struct PageServices {
    // The window's one link; it is made after the pages, so they ask for it when they need it.
    std::function<teedesk::DeviceLink&()> link;
    TransferRunner& runner;
    WindowDialogs& dialogs;
    CTextProgressCtrl& progress; // shared by the pages
    QFont font;
};
