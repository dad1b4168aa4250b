// The firmware update end to end: a simulated watch on a bus receives the file.

#include "DeviceLink.h"
#include "DeviceModel.h"
#include "DeviceSession.h"
#include "FirmwareMaker.h"
#include "RecordingHost.h"
#include "TempDir.h"
#include "TestBus.h"
#include "VersionText.h"
#include "WriteFirmware.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace teedesk;
using namespace teedesk::test;

namespace {

// Builds the bytes with tools::MakeFirmware from a recipe whose seed is 11 plus the model index.
std::vector<uint8_t> FileFor(uint16_t model, size_t bodySize, FirmwareKind kind)
{
    tools::FirmwareRecipe recipe;
    recipe.modelIndex = model;
    recipe.bodySize = bodySize;
    recipe.kind = kind;
    recipe.seed = 11 + model;
    return tools::MakeFirmware(recipe).bytes;
}

// Writes the bytes to firmware.bin in the folder, replacing any earlier one, and returns the path
// WriteFirmware is given.
std::string Save(const TempDir& folder, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder.File("firmware.bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

class FirmwareOverBus : public testing::TestWithParam<uint16_t> {
protected:
    // The watch is plugged onto the bus before the session exists, and Discover and Identify must
    // both succeed, so every test starts with a link that already knows the model.
    void SetUp() override
    {
        options.modelIndex = GetParam();
        watch = bus.Watch(sim::DefaultSocketName(options.modelIndex), options);
        ASSERT_TRUE(watch->Plug());
        session = std::make_unique<DeviceSession>(BackendStack{{}, bus.Backend(), {}});
        link = &session->link();
        ASSERT_TRUE(link->Discover());
        ASSERT_TRUE(link->Identify());
    }

    sim::WatchOptions options;
    // Declared before the watch and the session, so it is destroyed after both; members are
    // destroyed in reverse order of declaration.
    TestBus bus;
    std::unique_ptr<sim::SimulatedWatch> watch; // goes after the session, as a bus does
    std::unique_ptr<DeviceSession> session;
    DeviceLink* link = nullptr;
    TempDir folder;
    RecordingHost host;
};

INSTANTIATE_TEST_SUITE_P(Models, FirmwareOverBus, testing::Values(kModelPin, kModelBandF, kModelBandA),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace

TEST_P(FirmwareOverBus, WatchReceivesTheFile)
{
    const std::vector<uint8_t> file = FileFor(GetParam(), 5000, FirmwareKind::Font);
    const TransferResult result = WriteFirmware(*link, Save(folder, file), host);
    ASSERT_TRUE(result.completed) << result.reason;
    EXPECT_EQ(watch->ReceivedFirmware(), file);
    EXPECT_EQ(host.positions().back(), 100);
}

TEST_P(FirmwareOverBus, BadReplyOnceIsRetried)
{
    sim::Faults faults;
    // The watch answers block 3 with a bad CRC once; the writer must send that block again and
    // still complete with the whole file.
    faults.badCrcOnBlock = 3;
    watch->SetFaults(faults);
    const std::vector<uint8_t> file = FileFor(GetParam(), 2000, FirmwareKind::Bluetooth);
    ASSERT_TRUE(WriteFirmware(*link, Save(folder, file), host).completed);
    EXPECT_EQ(watch->ReceivedFirmware(), file);
    int block3 = 0;
    // A bool adds as 0 or 1, so this counts the Firmware requests of phase 0 whose argument is 3:
    // the first try plus the retry make 2.
    for (const auto& request : watch->requests())
        block3 += request.command == Command::Firmware && request.phase == 0 && request.argument == 3;
    EXPECT_EQ(block3, 2);
}

TEST_P(FirmwareOverBus, UnpluggedMidwayStopsAndUnlocks)
{
    sim::Faults faults;
    // The watch leaves the bus after block 1: the transfer fails with a reason, the host ends
    // unlocked with Unlock as its last event, and the watch keeps no partial image.
    faults.unplugAfterBlock = 1;
    watch->SetFaults(faults);
    const TransferResult result =
        WriteFirmware(*link, Save(folder, FileFor(GetParam(), 2000, FirmwareKind::Main)), host);
    EXPECT_FALSE(result.completed);
    EXPECT_NE(result.reason, "");
    EXPECT_EQ(host.events().back().kind, HostEvent::Unlock);
    EXPECT_FALSE(host.locked());
    EXPECT_TRUE(watch->ReceivedFirmware().empty());
}

TEST_P(FirmwareOverBus, VersionText)
{
    // The text for kModelBandF has no Bluetooth part; the other models add it after a tab.
    const std::string expected = GetParam() == kModelBandF
                                     ? "ファームウェアバージョン 1.05"
                                     : "ファームウェアバージョン 1.05\tBluetooth バージョン 2.01.003";
    EXPECT_EQ(QueryVersionText(*link), expected);
}
