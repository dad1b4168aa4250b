/*
 * Builds the HID backend stack from the options. A simulated watch takes precedence over
 * --hid-dir, and with neither, the system's devices are used through hidapi.
 */
#include "BackendChoice.h"

#include "HidapiBackend.h"
#include "SimulatedBus.h"
#include "SimulatedWatch.h"

namespace teedesk {

namespace {
// The rounds a simulated watch holds: always the same, so runs can be compared.
constexpr uint32_t kSimulatedSeed = 20160512;
constexpr int kSimulatedRounds = 3;
} // namespace

std::optional<BackendStack> ChooseBackend(const BackendChoice& choice, std::string& problem)
{
    BackendStack stack;
    if (choice.simulatedModel) {
        sim::WatchOptions watch;
        watch.modelIndex = *choice.simulatedModel;
        watch.sessions = sim::GenerateSessions(kSimulatedSeed, kSimulatedRounds, *choice.simulatedModel);
        if (!StartSimulatedWatch(std::move(watch), stack, problem))
            return std::nullopt;
    } else if (!choice.hidDirectory.empty()) {
        // Whether a folder bus exists at all depends on the system, and OpenBusFolder sets problem
        // where it does not.
        if (!OpenBusFolder(choice.hidDirectory, stack, problem))
            return std::nullopt;
    } else {
        stack.backend = std::make_unique<HidapiBackend>();
    }
    // The hidapi branch never fails here.
    return stack;
}

} // namespace teedesk
