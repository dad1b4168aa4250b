/*
 * Emulates a watch behind a WatchPort. The port hands each request to OnReport, which drops
 * reports it cannot frame. Answer then builds the reply under mutex_: it logs the request, fills
 * the payload and applies the configured faults. OnReport waits out the reply delay and sends the
 * reply. Firmware and course uploads build up block by block in Transfer records; once complete
 * they are kept and, if a store folder is set, written there. Sessions are served from the
 * options. An unplug requested by a fault is done by a control thread after a short grace, and
 * Unplug wakes any reply still waiting so it is dropped.
 */
#include "SimulatedWatch.h"

#include "ByteOrder.h"
#include "DeviceModel.h"
#include "VersionByte.h"
#include "SystemFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace teedesk::sim {

namespace {

constexpr std::chrono::milliseconds kUnplugGrace{50};

// Rounds up to whole blocks. The sum is done in 64 bits so a size near the 32-bit maximum does not
// wrap.
uint32_t BlockCount(uint32_t size) { return static_cast<uint32_t>((uint64_t{size} + kBlockSize - 1) / kBlockSize); }

// Phase 0 carries a data block; phase 1 is the opening exchange of a transfer.
bool IsTransferBlock(const CommandPacket& request)
{
    return request.phase == 0 && (request.commandCode == Command::Firmware || request.commandCode == Command::Course ||
                                  request.commandCode == Command::Session);
}

// True the first time `block` is seen in `answered`; remembers it.
bool FirstTime(std::vector<uint32_t>& answered, uint32_t block)
{
    if (std::find(answered.begin(), answered.end(), block) != answered.end())
        return false;
    answered.push_back(block);
    return true;
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool WriteFileAtomically(const std::filesystem::path& target, const std::vector<uint8_t>& bytes)
{
    std::filesystem::path temporary = target;
    // The temporary file sits beside the target, on the same file system as the rename.
    temporary += ".part";
    std::error_code error;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close(); // before the rename: Windows renames no open file
        // The stream's state covers the open, the write and the close, so any one of them failing
        // is caught here.
        if (!file) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        // Reuses `error` only to keep remove from throwing. The original rename failure is what is
        // reported by returning false.
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace

HidAttributes AttributesOf(uint16_t modelIndex)
{
    // An unknown model gets zeroed attributes.
    if (modelIndex >= kModelCount)
        return {};
    const DeviceModel& model = kKnownModels[modelIndex];
    return {model.vendorId, model.productId, model.releaseNumber};
}

std::string DefaultSocketName(uint16_t modelIndex)
{
    // Indexed by model index. An index outside the models gets its number instead, such as
    // "watch-7.hid".
    static constexpr const char* kNames[] = {"pin", "bandF", "bandA"};
    if (modelIndex >= kModelCount)
        return "watch-" + std::to_string(modelIndex) + ".hid";
    return std::string("watch-") + kNames[modelIndex] + ".hid";
}

SimulatedWatch::SimulatedWatch(std::unique_ptr<WatchPort> port, WatchOptions options)
    : modelIndex_(options.modelIndex), port_(std::move(port)), options_(std::move(options))
{
    port_->SetHandler([this](std::span<const uint8_t> report) { OnReport(report); });
    // The control thread runs from construction, before any Plug, so a fault-driven unplug always
    // has a thread to carry it out.
    control_ = std::thread([this] { ControlLoop(); });
}

SimulatedWatch::~SimulatedWatch()
{
    {
        std::lock_guard lock(controlMutex_);
        quit_ = true;
    }
    controlCondition_.notify_all();
    control_.join();
    // Unplug comes after the join, so it cannot run at the same time as a control-thread Unplug.
    Unplug();
}

bool SimulatedWatch::Plug()
{
    // lifecycleMutex_ keeps Plug and Unplug, including the control thread's, from overlapping.
    std::lock_guard lifecycle(lifecycleMutex_);
    if (modelIndex_ >= kModelCount)
        return false;
    {
        std::lock_guard lock(mutex_);
        // Set before the port is plugged, so the very first open already sees the refusal.
        port_->SetRefuseOpen(options_.faults.refuseOpen);
    }
    {
        std::lock_guard lock(sleepMutex_);
        // Cleared so replies may be delayed again after an earlier Unplug woke them.
        unplugging_ = false;
    }
    // Requests are answered again after a fault-driven unplug had stopped them.
    goingAway_ = false;
    plugged_ = port_->Plug();
    return plugged_;
}

void SimulatedWatch::Unplug()
{
    std::lock_guard lifecycle(lifecycleMutex_);
    {
        std::lock_guard lock(sleepMutex_);
        // Set before the port is pulled, so any reply still sleeping gives up instead of sending
        // into the removal.
        unplugging_ = true;
    }
    sleepCondition_.notify_all();
    port_->Unplug();
    plugged_ = false;
    std::lock_guard lock(mutex_);
    // A transfer cut by the removal never completes; the next one starts with its opening.
    firmware_ = {};
    course_ = {};
    selectedSession_.reset();
}

bool SimulatedWatch::plugged() const { return plugged_; }

const std::string& SimulatedWatch::path() const { return port_->path(); }

void SimulatedWatch::SetFaults(const Faults& faults)
{
    std::lock_guard lock(mutex_);
    options_.faults = faults;
    port_->SetRefuseOpen(faults.refuseOpen);
}

std::vector<uint8_t> SimulatedWatch::ReceivedFirmware() const
{
    std::lock_guard lock(mutex_);
    return receivedFirmware_;
}

std::vector<uint8_t> SimulatedWatch::ReceivedCourse() const
{
    std::lock_guard lock(mutex_);
    return receivedCourse_;
}

std::vector<SimulatedWatch::Request> SimulatedWatch::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void SimulatedWatch::ClearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void SimulatedWatch::OnReport(std::span<const uint8_t> report)
{
    // Taken first, so the reply delay counts from the request's arrival rather than from the end
    // of Answer.
    const auto arrived = std::chrono::steady_clock::now();
    // A request the watch cannot frame is dropped unanswered, as a real one would.
    if (report.size() != kReportSize || report[0] != 0)
        return;
    CommandPacket request{};
    ReportToPacket(report.data(), request);
    // The request must pass the same check a reply does. After an unplug fault, goingAway_ drops
    // every request until the next Plug.
    if (!IsAcceptableReply(request, request.commandCode) || goingAway_)
        return;

    Reply reply = Answer(request);
    if (reply.delay.count() > 0 && !SleepUnlessUnplugged(arrived + reply.delay))
        return; // pulled out while it was still working on the answer
    if (!reply.silent) {
        uint8_t out[kReportSize];
        PacketToReport(reply.packet, out);
        bool shortReply;
        {
            std::lock_guard lock(mutex_);
            // Read under the lock because SetFaults may change the faults from another thread.
            shortReply = options_.faults.shortReply;
        }
        // A short reply drops the last byte of the report.
        port_->Send(std::span<const uint8_t>(out, shortReply ? kReportSize - 1 : kReportSize));
    }
    if (reply.unplug) {
        // The unplug is handed to the control thread, which waits kUnplugGrace first, so the reply
        // just sent can reach the host.
        goingAway_ = true;
        {
            std::lock_guard lock(controlMutex_);
            unplugRequested_ = true;
        }
        controlCondition_.notify_all();
    }
}

SimulatedWatch::Reply SimulatedWatch::Answer(const CommandPacket& request)
{
    std::lock_guard lock(mutex_);
    // Every framed request is logged, including ones whose reply is later kept silent.
    requests_.push_back({request.commandCode, request.phase, request.Argument(), request.FirstWord()});
    Faults& faults = options_.faults;

    Reply reply;
    reply.delay = options_.replyDelay;
    // Applied once, then cleared, so only one reply comes late.
    if (faults.delayPastTimeoutOnce) {
        faults.delayPastTimeoutOnce = false;
        reply.delay += faults.lateBy;
    }

    if (request.phase == 1) {
        // An opening exchange starts a transfer afresh: the per-block faults count again.
        badCrcAnswered_.clear();
        wrongArgumentAnswered_.clear();
    }

    CommandPacket& packet = reply.packet;
    packet.phase = request.phase;
    packet.SetArgument(request.Argument());
    FillPayload(request, packet);

    const uint32_t block = request.Argument();
    const bool transferBlock = IsTransferBlock(request);
    bool badCrc = false;
    // The CRC is spoiled on the first reply for that block, or on every reply with badCrcAlways.
    // For example, with block 3 the host's repeat of block 3 gets a good reply.
    if (transferBlock && faults.badCrcOnBlock == block)
        badCrc = FirstTime(badCrcAnswered_, block) || faults.badCrcAlways;
    if (transferBlock && faults.wrongArgumentOnBlock == block &&
        (FirstTime(wrongArgumentAnswered_, block) || faults.wrongArgumentAlways))
        packet.SetArgument(block + 1);

    const uint8_t command = faults.wrongCommandEcho ? static_cast<uint8_t>(request.commandCode + 1) : request.commandCode;
    StampPacket(packet, command, faults.directionTwo ? 2 : 1);
    if (badCrc)
        packet.crcLow ^= 0x5A;
    if (faults.crcLowByteFirst)
        std::swap(packet.crcHigh, packet.crcLow);

    reply.silent = faults.silentIdentity && request.commandCode == Command::Identity;
    if (transferBlock && faults.unplugAfterBlock == block) {
        // Cleared so the unplug fault fires only once.
        faults.unplugAfterBlock.reset();
        reply.unplug = true;
    }
    return reply;
}

void SimulatedWatch::FillPayload(const CommandPacket& request, CommandPacket& reply)
{
    // Cleared first, so a command without a case here replies with a zero payload.
    std::memset(reply.payload, 0, sizeof reply.payload);
    switch (request.commandCode) {
    case Command::Identity:
        EncodeModelRecord(kKnownModels[modelIndex_], reply.payload);
        break;
    case Command::Version:
        reply.payload[VersionByte::FirmwareMinor] = options_.firmwareMinor;
        reply.payload[VersionByte::FirmwareMajor] = options_.firmwareMajor;
        reply.payload[VersionByte::FirmwareThird] = options_.firmwareThird;
        reply.payload[VersionByte::BluetoothMinor] = options_.bluetoothMinor;
        reply.payload[VersionByte::BluetoothMajor] = options_.bluetoothMajor;
        reply.payload[VersionByte::BluetoothThird] = options_.bluetoothThird;
        break;
    case Command::Firmware:
    case Command::Course: {
        Transfer& transfer = request.commandCode == Command::Firmware ? firmware_ : course_;
        if (request.phase == 1) {
            // The opening exchange starts the transfer afresh and takes its size from the first
            // word, which is echoed back.
            transfer = {};
            transfer.active = true;
            transfer.size = request.FirstWord();
            reply.SetFirstWord(transfer.size);
        } else {
            ReceiveBlock(transfer, request.commandCode, request);
        }
        break;
    }
    case Command::SessionCount:
        if (request.phase == 1)
            reply.SetFirstWord(static_cast<uint32_t>(options_.sessions.size()));
        break;
    case Command::Session:
        if (request.phase == 1) {
            const uint32_t index = request.Argument();
            // An index past the stored sessions is an empty session, not an error: n = 0.
            if (index < options_.sessions.size()) {
                selectedSession_ = index;
                reply.SetFirstWord(static_cast<uint32_t>(options_.sessions[index].size()));
            } else {
                selectedSession_.reset();
            }
        } else if (selectedSession_) {
            const std::vector<uint8_t>& session = options_.sessions[*selectedSession_];
            // Computed in 64 bits so a large block number cannot wrap the offset.
            const uint64_t offset = uint64_t{request.Argument()} * kBlockSize;
            if (offset < session.size()) {
                // The last block of a session copies only what is left, and the rest of the
                // payload stays zero.
                const size_t count = std::min<uint64_t>(kBlockSize, session.size() - offset);
                std::memcpy(reply.payload, session.data() + offset, count);
            }
        }
        break;
    default:
        break;
    }
}

void SimulatedWatch::ReceiveBlock(Transfer& transfer, uint8_t command, const CommandPacket& request)
{
    if (!transfer.active)
        return;
    const uint32_t index = request.Argument();
    const uint32_t blocks = BlockCount(transfer.size);
    const uint64_t offset = uint64_t{index} * kBlockSize;
    // An in-order block is appended. The last block takes only size − offset bytes, so data ends
    // up exactly transfer.size long.
    if (index == transfer.nextBlock && index < blocks) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(kBlockSize, transfer.size - offset));
        transfer.data.insert(transfer.data.end(), request.payload, request.payload + count);
        ++transfer.nextBlock;
    } else if (index + 1 == transfer.nextBlock) {
        // The host repeats a block whose reply it did not accept: take the bytes again.
        const size_t count = transfer.data.size() - static_cast<size_t>(offset);
        std::memcpy(transfer.data.data() + offset, request.payload, count);
        return;
    } else {
        transfer.active = false; // out of order: this transfer can never complete
        return;
    }
    // The transfer is complete only once nextBlock reaches the block count.
    if (transfer.nextBlock < blocks)
        return;
    transfer.active = false;
    if (command == Command::Firmware)
        receivedFirmware_ = transfer.data;
    else
        receivedCourse_ = transfer.data;
    StoreComplete(command, transfer.data);
}

void SimulatedWatch::StoreComplete(uint8_t command, const std::vector<uint8_t>& bytes) const
{
    // Without a store folder, completed transfers are only kept in memory.
    if (options_.storeDirectory.empty())
        return;
    const std::string name = command == Command::Firmware ? "firmware.bin" : "course.bin";
    if (!WriteFileAtomically(SystemFile::Path(options_.storeDirectory) / name, bytes))
        std::fprintf(stderr, "watch %s: cannot save %s/%s\n", port_->path().c_str(), options_.storeDirectory.c_str(),
                     name.c_str());
}

bool SimulatedWatch::SleepUnlessUnplugged(std::chrono::steady_clock::time_point deadline)
{
    // The reply is due at a fixed time after the request arrived, as on a real link: sleep
    // until shortly before it and spin the rest, since a timed wait overshoots by a tenth of
    // a millisecond or more, which would add up over a thousand blocks.
    constexpr auto kSpin = std::chrono::microseconds(300);
    {
        std::unique_lock lock(sleepMutex_);
        // The predicate returning true means Unplug is in progress, so the reply is dropped.
        if (sleepCondition_.wait_until(lock, deadline - kSpin, [this] { return unplugging_; }))
            return false;
    }
    // Spins out the last 300 µs, still checking for an unplug on every pass.
    while (std::chrono::steady_clock::now() < deadline) {
        std::lock_guard lock(sleepMutex_);
        if (unplugging_)
            return false;
    }
    return true;
}

void SimulatedWatch::ControlLoop()
{
    std::unique_lock lock(controlMutex_);
    for (;;) {
        // Sleeps until the destructor quits or OnReport asks for an unplug.
        controlCondition_.wait(lock, [this] { return quit_ || unplugRequested_; });
        if (quit_)
            return;
        unplugRequested_ = false;
        // The lock is released so OnReport can request another unplug meanwhile, and so Unplug can
        // take its own locks.
        lock.unlock();
        // The cable comes out just after the answer went: the host has time to take it in.
        std::this_thread::sleep_for(kUnplugGrace);
        Unplug();
        lock.lock();
    }
}

} // namespace teedesk::sim
