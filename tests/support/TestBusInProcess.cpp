#include "TestBus.h"

#include "InProcessBus.h"

namespace teedesk::test {

namespace {

// The host's side of the shared bus, handed to a link or session that owns its backend.
class SharedBus final : public HidBackend {
public:
    explicit SharedBus(std::shared_ptr<sim::InProcessBus> bus) : bus_(std::move(bus)) {}
    // As a backend that goes stops its notices: the bus outlives this one.
    ~SharedBus() override { bus_->SetRemovalCallback({}); }

    std::vector<std::string> Enumerate() override { return bus_->Enumerate(); }
    std::optional<HidAttributes> ReadAttributes(const std::string& path) override
    {
        return bus_->ReadAttributes(path);
    }
    HidOpenResult Open(const std::string& path) override { return bus_->Open(path); }
    void SetRemovalCallback(RemovalCallback callback) override { bus_->SetRemovalCallback(std::move(callback)); }

private:
    const std::shared_ptr<sim::InProcessBus> bus_;
};

} // namespace

TestBus::TestBus() : inProcess_(std::make_shared<sim::InProcessBus>()) {}

TestBus::~TestBus() = default;

std::unique_ptr<HidBackend> TestBus::Backend() { return std::make_unique<SharedBus>(inProcess_); }

std::unique_ptr<sim::WatchPort> TestBus::Port(const std::string& name, HidAttributes attributes)
{
    return inProcess_->AddPort(File(name), attributes);
}

std::unique_ptr<sim::SimulatedWatch> TestBus::Watch(const std::string& name, sim::WatchOptions options)
{
    const HidAttributes attributes = sim::AttributesOf(options.modelIndex);
    return std::make_unique<sim::SimulatedWatch>(Port(name, attributes), std::move(options));
}

} // namespace teedesk::test
