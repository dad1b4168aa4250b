#pragma once
// The HID backend a program runs on, with what it stands on and what wraps it. The members go
// in reverse order: the wrapper before the backend it wraps, the backend before the simulated
// bus its threads still read.

#include "HidBackend.h"

#include <memory>

namespace teedesk {

struct BackendStack {
    std::shared_ptr<void> underneath; // a simulated bus, or nothing
    std::unique_ptr<HidBackend> backend;
    std::unique_ptr<HidBackend> wrapper; // over `backend` (the exchange recorder), or nothing

    HidBackend& top() const { return wrapper ? *wrapper : *backend; }
};

} // namespace teedesk
