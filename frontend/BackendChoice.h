#pragma once
// The HID backend the options of either program choose: a built-in simulated watch, a virtual
// bus folder, or the system's devices through hidapi.

#include "BackendStack.h"

#include <cstdint>
#include <optional>
#include <string>

namespace teedesk {

struct BackendChoice {
    std::optional<uint16_t> simulatedModel; // --simulate, already a known model
    std::string hidDirectory;               // --hid-dir
};

// Nothing, with `problem` in words, when the simulated watch does not start.
std::optional<BackendStack> ChooseBackend(const BackendChoice& choice, std::string& problem);

} // namespace teedesk
