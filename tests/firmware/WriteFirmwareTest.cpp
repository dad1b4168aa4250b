// The firmware writer against a scripted watch: every kind and model goes whole with its
// trailer, and a refused file sends nothing at all. Its blocks under faults are in the block
// frame's table.

#include "DeviceLink.h"
#include "DeviceModel.h"
#include "FakeHidBackend.h"
#include "FirmwareFile.h"
#include "FirmwareMaker.h"
#include "RecordingHost.h"
#include "TempDir.h"
#include "WriteFirmware.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace teedesk;
using namespace teedesk::test;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// An error-icon message event as the host records it, with the given text and caption, so whole
// event lists can be compared.
HostEvent Msg(const std::string& text, const std::string& caption)
{
    return {HostEvent::Message, 0, text, caption, MessageIcon::Error};
}
// Lock and Unlock carry no text and no icon; each case's list shows whether the lock came before
// the refusal.
const HostEvent kLock{HostEvent::Lock, 0, {}, {}, MessageIcon::None};
const HostEvent kUnlock{HostEvent::Unlock, 0, {}, {}, MessageIcon::None};

// A firmware file of exactly `size` bytes for the model, of the given kind.
Bytes MakeFile(uint16_t model, size_t size, FirmwareKind kind = FirmwareKind::Main, uint32_t seed = 3)
{
    tools::FirmwareRecipe recipe;
    recipe.kind = kind;
    recipe.modelIndex = model;
    recipe.seed = seed;
    // The body leaves room for the trailer so the file is exactly `size` bytes: kModelPin gets
    // kMarkerTrailerSize, every other model kNamedTrailerSize.
    recipe.bodySize = size - (model == kModelPin ? kMarkerTrailerSize : kNamedTrailerSize);
    tools::MadeFirmware made = tools::MakeFirmware(recipe);
    EXPECT_EQ(made.error, "");
    return made.bytes;
}

class WriteFirmwareTest : public testing::Test {
protected:
    // Adds a fake watch at /fake/watch with the model's vendor, product and release, answering
    // each request with one MakeReply report; Discover must then pick exactly that model, or the
    // test stops here.
    void Connect(uint16_t model = kModelBandA)
    {
        const DeviceModel& known = kKnownModels.at(model);
        backend.Add({"/fake/watch", {known.vendorId, known.productId, known.releaseNumber},
                     [](std::span<const uint8_t> request) { return std::vector<Report>{MakeReply(request)}; }});
        ASSERT_TRUE(link.Discover());
        ASSERT_EQ(link.model().modelIndex, model);
    }

    std::string Save(const Bytes& bytes, const std::string& name = "firmware.bin")
    {
        const std::string path = folder.File(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Decodes every report written to the fake watch, in the order sent, retries included.
    std::vector<CommandPacket> Sent() const
    {
        std::vector<CommandPacket> packets;
        for (const Report& report : backend.handle("/fake/watch")->writes())
            packets.push_back(PacketOf(report));
        return packets;
    }

    // Phase 0 packets are the blocks; their arguments are the block indexes in the order they were
    // sent.
    std::vector<uint32_t> BlockArguments() const
    {
        std::vector<uint32_t> arguments;
        for (const CommandPacket& packet : Sent())
            if (packet.phase == 0)
                arguments.push_back(packet.Argument());
        return arguments;
    }

    // Every block payload in order, each index once (the last attempt of each).
    Bytes SentImage() const
    {
        Bytes image;
        for (const CommandPacket& packet : Sent()) {
            if (packet.phase != 0)
                continue;
            // Cutting back to this block's start before appending lets a later attempt at the same
            // index replace the earlier one: with block 2 sent twice, the second resize to 2 *
            // kBlockSize drops the first copy. Blocks sent out of order would cut later ones off.
            image.resize(size_t{packet.Argument()} * kBlockSize);
            image.insert(image.end(), packet.payload, packet.payload + kBlockSize);
        }
        return image;
    }

    FakeHidBackend backend;
    DeviceLink link{backend, 50ms};
    RecordingHost host;
    TempDir folder;
};

// One size case: the model, the exact file size, the firmware kind and how many block packets that
// size needs.
struct SizeCase {
    uint16_t model;
    size_t size;
    FirmwareKind kind;
    uint32_t blocks;
};

class SizeTest : public WriteFirmwareTest, public testing::WithParamInterface<SizeCase> {};

// 512 is two whole blocks, 513 needs a third carrying one byte; every kind goes whole.
INSTANTIATE_TEST_SUITE_P(Cases, SizeTest,
                         testing::Values(SizeCase{kModelBandF, 512, FirmwareKind::Boot, 2},
                                         SizeCase{kModelBandA, 513, FirmwareKind::Font, 3},
                                         SizeCase{kModelPin, 256, FirmwareKind::TouchPanel, 1},
                                         SizeCase{kModelPin, 4097, FirmwareKind::Bluetooth, 17},
                                         SizeCase{kModelBandA, 66 + 32, FirmwareKind::Main, 1}),
                         [](const auto& info) { return std::to_string(info.param.size); });

} // namespace

// With 256-byte blocks (512 being two whole ones), 513 bytes need 3 blocks and the image is padded
// with 255 zeros to 768; 4097 needs 17. The first packet announces the file size, and the host
// hears one position more than there are blocks.
TEST_P(SizeTest, SendsTheWholeFileWithTrailer)
{
    const SizeCase& c = GetParam();
    Connect(c.model);
    const Bytes file = MakeFile(c.model, c.size, c.kind);
    // MakeFile must hit the size exactly, or the block counts below would not match the file.
    ASSERT_EQ(file.size(), c.size);
    ASSERT_TRUE(WriteFirmware(link, Save(file), host).completed);

    EXPECT_EQ(Sent().front().FirstWord(), c.size);
    std::vector<uint32_t> expectedArguments(c.blocks);
    for (uint32_t i = 0; i < c.blocks; ++i)
        expectedArguments[i] = i;
    EXPECT_EQ(BlockArguments(), expectedArguments);
    Bytes expected = file;
    expected.resize(size_t{c.blocks} * kBlockSize, 0);
    EXPECT_EQ(SentImage(), expected);
    EXPECT_EQ(host.positions().size(), c.blocks + 1);
}

namespace {

// A regular file whose size says 4096 and whose read gives fewer bytes.
const char* const kShortReadFile = "/sys/kernel/mm/transparent_hugepage/enabled";

// A refused input: the file it makes, the model connected, and the exact host events expected,
// lock and unlock included.
struct BadInputCase {
    const char* name;
    uint16_t model;
    // Makes the file in `folder` and returns its path.
    std::function<std::string(TempDir& folder)> make;
    std::vector<HostEvent> events;
};

// Lets gtest print a case by its name.
void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

std::string SaveIn(TempDir& folder, const Bytes& bytes)
{
    const std::string path = folder.File("bad.bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// 256 zero bytes with MAIX at offset 0x23, byte 4 set to 0x20 and a named trailer for
// QRT_LK_BAND_A; the refusal expected for it is of its kind, Invalid firmware type.
Bytes UnknownKind()
{
    Bytes body(256, 0);
    std::memcpy(body.data() + 0x23, "MAIX", 4);
    body[4] = 0x20;
    tools::AppendNamedTrailer(body, "QRT_LK_BAND_A");
    return body;
}

// Missing, directory, FIFO and over-32-bit files are refused with no Lock before the message;
// every other case is refused after Lock, and every list ends with Unlock. A marker trailer on
// kModelBandA, a kModelBandF file on kModelBandA and a named trailer on kModelPin are each refused
// as incorrect files.
const BadInputCase kBadInputs[] = {
    {"Missing", kModelBandA, [](TempDir& f) { return f.File("missing.bin"); },
     {Msg("Failed to Open firmware file", "Error"), kUnlock}},
    {"Directory", kModelBandA, [](TempDir& f) { return f.path(); },
     {Msg("Failed to Open firmware file", "Error"), kUnlock}},
#ifndef _WIN32 // Windows has no FIFOs
    {"Fifo", kModelBandA,
     [](TempDir& f) {
         const std::string path = f.File("pipe.bin");
         // Mode 0600; a FIFO is not a regular file, and the result expected is the open failure
         // message.
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         return path;
     },
     {Msg("Failed to Open firmware file", "Error"), kUnlock}},
#endif
    {"LongerThan32Bits", kModelBandA,
     [](TempDir& f) {
         // 4 GiB plus 16 bytes is 4294967312, 17 past the largest 32-bit count, so it is refused
         // as too large before the lock.
         const std::string path = f.File("huge.bin");
         std::ofstream(path, std::ios::binary).close();
         std::error_code error;
         std::filesystem::resize_file(path, uintmax_t{0x100000000} + 16, error); // sparse: no disk used
         EXPECT_FALSE(error) << error.message();
         return path;
     },
     {Msg("Firmware file is too large (more than 4294967295 bytes)", "Error"), kUnlock}},
    // Larger than any watch image: refused before a byte is read or a buffer is taken.
    {"SparseJustBelow4Gib", kModelBandA,
     [](TempDir& f) {
         const std::string path = f.File("sparse.bin");
         std::ofstream(path, std::ios::binary).close();
         std::error_code error;
         // Exactly 4294967295 bytes passes the 32-bit check, so it reaches the lock and is refused
         // as an incorrect file.
         std::filesystem::resize_file(path, uintmax_t{0xFFFFFFFF}, error);
         EXPECT_FALSE(error) << error.message();
         return path;
     },
     {kLock, Msg("Incorrect firmwarefile!", "Open File"), kUnlock}},
    {"SoundButLargerThanAnyImage", kModelBandA,
     [](TempDir& f) { return SaveIn(f, MakeFile(kModelBandA, size_t{kMaxFirmwareBytes} + 1)); },
     {kLock, Msg("Incorrect firmwarefile!", "Open File"), kUnlock}},
#ifndef _WIN32 // a file that reads shorter than its stated size is Linux's /sys
    {"ShortRead", kModelBandA, [](TempDir&) { return std::string(kShortReadFile); },
     {kLock, Msg("Failed to read firmware file!", "Open File"), kUnlock}},
#endif
    {"Empty", kModelBandA, [](TempDir& f) { return SaveIn(f, {}); },
     {kLock, Msg("Incorrect firmwarefile!", "Open File"), kUnlock}},
    {"MarkerTrailerOnBandA", kModelBandA, [](TempDir& f) { return SaveIn(f, MakeFile(kModelPin, 1000)); },
     {kLock, Msg("Incorrect firmwarefile!", "Open File"), kUnlock}},
    {"BandFFileOnBandA", kModelBandA, [](TempDir& f) { return SaveIn(f, MakeFile(kModelBandF, 1000)); },
     {kLock, Msg("Incorrect firmwarefile!", "Open File"), kUnlock}},
    {"NamedTrailerOnPin", kModelPin, [](TempDir& f) { return SaveIn(f, MakeFile(kModelBandA, 1000)); },
     {kLock, Msg("Incorrect firmwarefile!", "Open File"), kUnlock}},
    {"CrcWrong", kModelBandA,
     [](TempDir& f) {
         Bytes file = MakeFile(kModelBandA, 1000);
         // Flipping one bit in the middle keeps the size and trailer but must fail the file's
         // check.
         file[500] ^= 1;
         return SaveIn(f, file);
     },
     {kLock, Msg("Incorrect firmwarefile!", "Open File"), kUnlock}},
    {"UnknownKind", kModelBandA, [](TempDir& f) { return SaveIn(f, UnknownKind()); },
     {kLock, Msg("Invalid firmware type!", "Error"), kUnlock}},
};

class BadInputTest : public WriteFirmwareTest, public testing::WithParamInterface<BadInputCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST_P(BadInputTest, RefusedWithNothingSent)
{
    const BadInputCase& c = GetParam();
    const std::string path = c.make(folder);
    // The short-read case needs the /sys file to be readable; where it is not, the case is skipped
    // rather than failed.
    if (path == kShortReadFile && access(kShortReadFile, R_OK) != 0)
        GTEST_SKIP() << kShortReadFile << " is not here";
    Connect(c.model);
    const TransferResult result = WriteFirmware(link, path, host);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.reason, ""); // a message said it
    EXPECT_EQ(host.events(), c.events);
    // Not even the first packet went out: the fake handle recorded no writes.
    EXPECT_TRUE(backend.handle("/fake/watch")->writes().empty());
}

// The largest allowed size, kMaxFirmwareBytes, loads in full and is taken as a Main image for
// kModelBandA's identity name, the edge just below the one-byte-larger refusal in the table.
TEST(FirmwareFile, TheLargestImageIsReadWhole)
{
    TempDir folder;
    const std::string path = SaveIn(folder, MakeFile(kModelBandA, kMaxFirmwareBytes));
    FirmwareFile file;
    ASSERT_EQ(FirmwareFile::Load(path, file), FirmwareFile::Status::Ok);
    EXPECT_EQ(file.bytes().size(), kMaxFirmwareBytes);
    EXPECT_EQ(CheckFirmware(file.bytes(), kKnownModels.at(kModelBandA).IdentityName()).kind, FirmwareKind::Main);
}
