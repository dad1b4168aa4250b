/*
 * Tests WriteCourseImage against a fake HID watch, checking both a successful write and a set of
 * failures while preparing the image. Each case is judged by the host's events and by the reports
 * written to the fake handle. The CourseWriting fixture adds a fake interface of the given model,
 * discovers it and keeps its handle. Sent can then decode every written report into a command
 * packet, so Connect must run first. A separate test checks StampCourseImage on a byte pattern.
 */
#include "ByteOrder.h"
#include "CourseMaker.h"
#include "CourseStamp.h"
#include "CourseTestSupport.h"
#include "CourseWriter.h"
#include "Crc16.h"
#include "DeviceLink.h"
#include "DeviceModel.h"
#include "FakeHidBackend.h"
#include "RecordingHost.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

using namespace teedesk;
using namespace teedesk::test;
using namespace std::chrono_literals;

namespace {

// A short exchange limit for the link, so that a missing reply fails quickly.
constexpr auto kShortLimit = 100ms;

// The vendor id, product id and release number come from the known-model table, so that discovery
// matches the chosen model.
HidAttributes AttributesOf(uint16_t modelIndex)
{
    const DeviceModel& model = kKnownModels[modelIndex];
    return {model.vendorId, model.productId, model.releaseNumber};
}

// A watch that accepts everything.
FakeHidHandle::Responder Watch()
{
    // Every request gets exactly one reply, built by MakeReply from that same request.
    return [](std::span<const uint8_t> request) { return std::vector<Report>{MakeReply(request)}; };
}

class CourseWriting : public testing::Test {
protected:
    void Connect(uint16_t modelIndex, FakeHidHandle::Responder responder)
    {
        backend.Add({"/fake/watch", AttributesOf(modelIndex), std::move(responder)});
        ASSERT_TRUE(link.Discover());
        // Taken after Discover, so this is the handle the link opened.
        handle = backend.handle("/fake/watch");
    }

    std::string WriteFile(const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder.File("course.dat");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::vector<CommandPacket> Sent() const
    {
        std::vector<CommandPacket> packets;
        // One packet per written report, in write order.
        for (const Report& report : handle->writes())
            packets.push_back(PacketOf(report));
        return packets;
    }

    FakeHidBackend backend;
    DeviceLink link{backend, kShortLimit};
    std::shared_ptr<FakeHidHandle> handle;
    RecordingHost host;
    TempDir folder;
};

HostEvent Event(HostEvent::Kind kind, std::string text = {}, std::string caption = {},
                MessageIcon icon = MessageIcon::None)
{
    HostEvent event{};
    event.kind = kind;
    event.text = std::move(text);
    event.caption = std::move(caption);
    event.icon = icon;
    return event;
}

// An error message pairs the text with kCaptionError and the error icon.
HostEvent ErrorMessage(const char* text) { return Event(HostEvent::Message, text, kCaptionError, MessageIcon::Error); }

std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    // Byte n is n*13+5 truncated to 8 bits; for example, byte 20 is 265 mod 256 = 9. Bytes that
    // are shifted or swapped therefore show up.
    for (size_t n = 0; n < length; ++n)
        bytes[n] = static_cast<uint8_t>(n * 13 + 5);
    return bytes;
}

} // namespace

TEST_F(CourseWriting, WritesTheStampedImageUnderTheLock)
{
    Connect(kModelBandA, Watch());
    const std::string path = WriteFile(tools::MakeCourseFile(OneCourse(4)));
    CourseImage expected;
    ASSERT_EQ(PrepareCourseImage(path, kModelBandA, expected), CoursePrepareStatus::Ready);

    const TransferResult result = WriteCourseImage(link, path, host);
    EXPECT_TRUE(result.completed);
    const std::vector<HostEvent> events = host.events();
    ASSERT_GE(events.size(), 2u);
    // Lock must be the first host event and Unlock the last, each occurring exactly once, so the
    // whole write runs under a single lock.
    EXPECT_EQ(events.front().kind, HostEvent::Lock);
    EXPECT_EQ(events.back().kind, HostEvent::Unlock);
    EXPECT_EQ(host.locks(), 1);
    EXPECT_EQ(host.unlocks(), 1);

    const std::vector<CommandPacket> sent = Sent();
    ASSERT_FALSE(sent.empty());
    // The first packet's first word announces the image size, and every later packet adds a
    // 256-byte payload of the image.
    EXPECT_EQ(sent[0].FirstWord(), expected.size());
    std::vector<uint8_t> received;
    for (size_t i = 1; i < sent.size(); ++i)
        received.insert(received.end(), sent[i].payload, sent[i].payload + 256);
    ASSERT_GE(received.size(), expected.size());
    // Each packet adds a full 256 bytes, so the packets may carry more than the image. The tail
    // past the image size is cut off before comparing.
    received.resize(expected.size());
    EXPECT_EQ(received, std::vector<uint8_t>(expected.data(), expected.data() + expected.size()));
}

namespace {

struct PrepareFailure {
    const char* name;
    std::function<std::string(const TempDir&)> path;
    const char* message;
};

std::string Stored(const TempDir& folder, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder.File("course.dat");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Each row gives a path that makes preparation fail, together with the exact message expected. A
// version 2 file on a kModelBandA watch and an empty file both fail at the read.
const PrepareFailure kPrepareFailures[] = {
    {"MissingFile", [](const TempDir& f) { return f.File("missing.dat"); }, "Failed to Open course file"},
    {"Folder", [](const TempDir& f) { return f.path(); }, "Failed to Open course file"},
#ifndef _WIN32 // Windows has no FIFOs
    {"Pipe",
     [](const TempDir& f) {
         const std::string path = f.File("pipe");
         mkfifo(path.c_str(), 0600);
         return path;
     },
     "Failed to Get the length of course file"},
#endif
    {"OtherModelsFile", [](const TempDir& f) { return Stored(f, tools::MakeCourseFile(OneCourse(2))); },
     "Failed to read course file"},
    {"EmptyFile", [](const TempDir& f) { return Stored(f, {}); }, "Failed to read course file"},
};

class CoursePrepareFailure : public CourseWriting, public testing::WithParamInterface<PrepareFailure> {};

INSTANTIATE_TEST_SUITE_P(Rows, CoursePrepareFailure, testing::ValuesIn(kPrepareFailures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST_P(CoursePrepareFailure, MessageUnderTheLockAndNothingSent)
{
    Connect(kModelBandA, Watch());
    const TransferResult result = WriteCourseImage(link, GetParam().path(folder), host);
    EXPECT_FALSE(result.completed);
    // The expected sequence is Lock, one error message, then Unlock, in that order. The handle
    // must receive no writes at all.
    EXPECT_EQ(host.events(), (std::vector<HostEvent>{Event(HostEvent::Lock), ErrorMessage(GetParam().message),
                                                     Event(HostEvent::Unlock)}));
    EXPECT_TRUE(handle->writes().empty());
}

TEST(CourseStamp, SignatureSizeAndLittleEndianCrcOverTheFilledField)
{
    // S is 300 inside a 556-byte buffer, leaving 256 bytes past S.
    std::vector<uint8_t> image = Pattern(300 + 256);
    StampCourseImage(image.data(), 300);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 60, image.begin() + 64), (std::vector<uint8_t>{0x66, 0x6C, 0x6F, 0x47}));
    EXPECT_EQ(ReadU32Le(image.data() + 64), 300u);
    const uint16_t stored = ReadU16Le(image.data() + 68);
    std::vector<uint8_t> check(image.begin(), image.begin() + 300);
    // The CRC is computed over the first S bytes with its own two-byte field set to 0xFF. It is
    // stored low byte first at offset 68.
    check[68] = check[69] = 0xFF;
    EXPECT_EQ(stored, Crc16(check.data(), check.data() + check.size()));
    EXPECT_EQ(image[68], static_cast<uint8_t>(stored));
    // Pattern(71)[70] is the untouched pattern byte at offset 70.
    EXPECT_EQ(image[70], Pattern(71)[70]); // bytes 70-71 keep their value
    // The bytes past S take no part.
    std::vector<uint8_t> other = Pattern(300 + 256);
    // Changing a byte past S must leave the stored CRC unchanged.
    other[400] ^= 0xFF;
    StampCourseImage(other.data(), 300);
    EXPECT_EQ(ReadU16Le(other.data() + 68), stored);
}
