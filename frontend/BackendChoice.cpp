#include "BackendChoice.h"

#include "HidapiBackend.h"
#include "PrivateBus.h"
#include "SimulatedWatch.h"
#include "VhidBackend.h"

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
        auto bus = std::make_shared<sim::PrivateBus>(std::move(watch));
        if (!bus->ok()) {
            problem = "cannot start the simulated watch in " + bus->parent();
            return std::nullopt;
        }
        stack.backend = std::make_unique<VhidBackend>(bus->directory());
        stack.underneath = std::move(bus);
    } else if (!choice.hidDirectory.empty()) {
        stack.backend = std::make_unique<VhidBackend>(choice.hidDirectory);
    } else {
        stack.backend = std::make_unique<HidapiBackend>();
    }
    return stack;
}

} // namespace teedesk
