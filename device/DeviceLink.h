#pragma once
// The one connection to the watch: discovery, identity check, framed exchanges and block
// transfers over a HID backend. Exchanges are serialised inside the link, and Close from
// another thread ends a waiting exchange at once.

#include "CommandPacket.h"
#include "DeviceModel.h"
#include "HidBackend.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace teedesk {

// Each of the write and the read of one exchange gets this long.
constexpr std::chrono::milliseconds kExchangeTimeLimit{1000};

class DeviceLink {
public:
    explicit DeviceLink(HidBackend& backend, std::chrono::milliseconds timeLimit = kExchangeTimeLimit);
    ~DeviceLink();

    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Opens the first present interface that matches a known model; true at once when open.
    // An interface that failed its identity check comes after the other matching ones.
    bool Discover();
    // LKR-Pin: true without an exchange; the others must answer command 200. False when the
    // link was closed since Discover. A failure closes the link when another interface with a
    // known model's ids is present, so that the next discovery tries that one.
    bool Identify();
    void Close();
    // Case-insensitive, as the path of a removal notice is compared with the examined one.
    bool MatchesDevicePath(const std::string& path) const;
    // Removal notices of the backend go to `onRemoval`, on a thread of the backend's.
    void RegisterDeviceNotifications(HidBackend::RemovalCallback onRemoval);
    // Consider only this interface path in discovery (empty: all); a relative path is taken
    // from the current folder.
    void SetDeviceFilter(std::string path);
    std::string deviceFilter() const;
    // Backends list absolute paths: a relative one would never match.
    static std::string AbsoluteDevicePath(std::string path);

    bool isOpen() const { return isOpen_.load(); }
    DeviceModel model() const;
    std::string devicePath() const;
    // Why the last discovery could not open a matching interface (None when it did or found none).
    HidOpenError lastOpenError() const;
    std::string lastOpenFailurePath() const;
    // The interface that last failed its identity check, while it is present; empty otherwise.
    std::string lastIdentityFailurePath() const;
    // False when the last discovery did not see the filter's interface at all.
    bool filterFound() const;

    // Opening exchange of a transfer: phase 1, the argument, the first payload word.
    // Returns the reply's first payload word, or nothing when the exchange failed.
    std::optional<uint32_t> OpeningExchange(uint8_t command, uint32_t argument, uint32_t firstWord);
    // Block exchanges; the reply must echo the argument. On failure `destination` is untouched.
    bool ReadBlock(uint8_t command, uint32_t argument, uint8_t* destination);
    bool WriteBlock(uint8_t command, const uint8_t* source, uint32_t argument);

    std::chrono::milliseconds timeLimit() const { return timeLimit_; }

private:
    // These three work on request_/reply_ and run with exchangeMutex_ held.
    void BuildRequest(uint8_t command);
    bool Exchange();
    bool ValidateReply();

    std::shared_ptr<HidHandle> CurrentHandle() const;
    enum class Attempt { Opened, Refused, Removed };
    Attempt TryOpen(const std::string& path, const DeviceModel& known, uint64_t closesBefore);
    bool OtherCandidateThan(const std::string& path);
    void CloseHandle(const std::shared_ptr<HidHandle>* only);

    HidBackend& backend_;
    const std::chrono::milliseconds timeLimit_;

    mutable std::mutex stateMutex_; // all below up to isOpen_
    std::shared_ptr<HidHandle> handle_;
    DeviceModel model_{};
    std::string devicePath_;
    std::string filter_;
    HidOpenError lastOpenError_ = HidOpenError::None;
    std::string lastOpenFailurePath_;
    std::string identityFailurePath_;
    bool filterFound_ = true;
    uint64_t closes_ = 0; // a handle opened across a Close (a removal) is not installed
    std::atomic<bool> isOpen_{false};
    bool registered_ = false; // this link's removal callback is with the backend

    std::mutex exchangeMutex_; // one exchange at a time: request_, reply_, the reports, commandCode_
    CommandPacket request_{};
    CommandPacket reply_{};
    std::array<uint8_t, kReportSize> inReport_{};
    std::array<uint8_t, kReportSize> outReport_{};
    uint8_t commandCode_ = 0;
};

} // namespace teedesk
