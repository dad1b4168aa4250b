/*
 * Keeps the single HID handle to the watch, and the state around it, under stateMutex_, while
 * exchangeMutex_ lets one exchange at a time use the request and reply buffers. Discover opens the
 * first listed interface whose ids match a known model and records why it could not. Identify then
 * asks the opened interface to answer, closing it when another candidate exists. A removal may
 * Close from another thread: closes_ lets TryOpen drop a handle opened across it, and isOpen_ is
 * read again around each write and read. Each exchange stamps a packet, writes one report, reads
 * one back and validates it.
 */
#include "DeviceLink.h"

#include "DevicePath.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace teedesk {

DeviceLink::DeviceLink(HidBackend& backend, std::chrono::milliseconds timeLimit)
    : backend_(backend), timeLimit_(timeLimit)
{
}

DeviceLink::~DeviceLink()
{
    // No removal notice may reach this link once it is gone; the backend waits for one under way.
    if (registered_)
        backend_.SetRemovalCallback({});
    Close();
}

bool DeviceLink::Discover()
{
    if (isOpen_)
        return true;

    std::string filter;
    std::string tryLast;
    uint64_t closes;
    {
        // Copies are taken under the lock so that enumerating and opening run without holding it;
        // `closes` is what TryOpen compares against.
        std::lock_guard lock(stateMutex_);
        filter = filter_;
        tryLast = identityFailurePath_;
        closes = closes_;
        lastOpenError_ = HidOpenError::None;
    }
    // With no filter nothing can be missing, so the filter counts as found even when no interface
    // is listed.
    bool filterFound = filter.empty();
    bool tryLastPresent = false;
    const DeviceModel* tryLastModel = nullptr;
    Attempt attempt = Attempt::Refused;
    for (const std::string& path : backend_.Enumerate()) {
        if (!filter.empty() && !DevicePath::Same(path, filter))
            continue;
        filterFound = true;
        tryLastPresent = tryLastPresent || path == tryLast;
        {
            std::lock_guard lock(stateMutex_);
            // Set to each candidate as it is examined, so MatchesDevicePath can match a removal
            // notice for it.
            devicePath_ = path;
        }
        const std::optional<HidAttributes> attributes = backend_.ReadAttributes(path);
        if (!attributes)
            continue;
        const DeviceModel* known =
            MatchKnownModel(attributes->vendorId, attributes->productId, attributes->releaseNumber);
        if (!known)
            continue;
        // With A and B listed and B the last to fail its identity check, the loop tries A first
        // and only remembers B's model; B is opened at the end if A was refused.
        if (path == tryLast) {
            tryLastModel = known; // after the others: it did not answer last time
            continue;
        }
        attempt = TryOpen(path, *known, closes);
        if (attempt != Attempt::Refused)
            break;
    }
    if (attempt == Attempt::Refused && tryLastModel)
        attempt = TryOpen(tryLast, *tryLastModel, closes);

    std::lock_guard lock(stateMutex_);
    filterFound_ = filterFound;
    // Kept while its interface is still listed, so the next round still tries it last.
    if (!tryLastPresent)
        identityFailurePath_.clear(); // gone: nothing more to say about it
    return attempt == Attempt::Opened;
}

DeviceLink::Attempt DeviceLink::TryOpen(const std::string& path, const DeviceModel& known, uint64_t closesBefore)
{
    {
        std::lock_guard lock(stateMutex_);
        devicePath_ = path;
    }
    HidOpenResult opened = backend_.Open(path);
    // The backend open runs without the lock; the lock then records the refusal, or installs the
    // handle in one step with the closes_ check.
    std::unique_lock lock(stateMutex_);
    if (!opened.handle) {
        lastOpenError_ = opened.error;
        lastOpenFailurePath_ = path;
        return Attempt::Refused; // held by another program, or no access
    }
    // Removed while it was being opened: the removal closed the link, and its handle is dead.
    if (closes_ != closesBefore) {
        lock.unlock();
        opened.handle->Close();
        return Attempt::Removed;
    }
    handle_ = std::move(opened.handle);
    model_ = known;
    lastOpenError_ = HidOpenError::None;
    isOpen_ = true;
    return Attempt::Opened;
}

bool DeviceLink::Identify()
{
    // Copies let a concurrent Close clear the link while this check still holds its own reference
    // to the handle.
    std::shared_ptr<HidHandle> handle;
    DeviceModel model;
    std::string path;
    {
        std::lock_guard lock(stateMutex_);
        handle = handle_;
        model = model_;
        path = devicePath_;
    }
    // The model Discover found for this handle: a link closed since has nothing to identify.
    if (!handle)
        return false;
    uint8_t payload[kBlockSize];
    // Any model other than the Pin must return block 0 of the identity command, its reply echoing
    // argument 0.
    if (model.modelIndex == kModelPin || ReadBlock(Command::Identity, 0, payload)) {
        std::lock_guard lock(stateMutex_);
        identityFailurePath_.clear();
        return true;
    }
    {
        std::lock_guard lock(stateMutex_);
        identityFailurePath_ = path;
    }
    // With only this interface present, the link stays open and the next check fails again. With
    // another candidate present, closing just this handle (not one installed since) lets the next
    // Discover try the other first, this path going last.
    if (OtherCandidateThan(path))
        CloseHandle(&handle);
    return false;
}

bool DeviceLink::OtherCandidateThan(const std::string& path)
{
    const std::string filter = deviceFilter();
    for (const std::string& other : backend_.Enumerate()) {
        if (other == path || (!filter.empty() && !DevicePath::Same(other, filter)))
            continue;
        const std::optional<HidAttributes> attributes = backend_.ReadAttributes(other);
        if (attributes && MatchKnownModel(attributes->vendorId, attributes->productId, attributes->releaseNumber))
            return true;
    }
    return false;
}

void DeviceLink::Close() { CloseHandle(nullptr); }

void DeviceLink::CloseHandle(const std::shared_ptr<HidHandle>* only)
{
    // With `only` set, this closes only when that handle is still the installed one, so a late
    // caller cannot close a handle opened since; nullptr closes whatever is there. Every close
    // that passes the check bumps closes_, even when no handle was installed.
    std::shared_ptr<HidHandle> handle;
    {
        std::lock_guard lock(stateMutex_);
        if (only && handle_ != *only)
            return;
        isOpen_ = false;
        handle = std::move(handle_);
        model_ = DeviceModel{};
        ++closes_;
    }
    // Wakes an exchange that waits on it; the exchange holds its own reference until it returns.
    if (handle)
        handle->Close();
}

bool DeviceLink::MatchesDevicePath(const std::string& path) const
{
    std::lock_guard lock(stateMutex_);
    // The two-range std::equal also requires equal lengths, so a prefix never matches; each byte
    // goes to tolower as an unsigned char.
    return std::equal(path.begin(), path.end(), devicePath_.begin(), devicePath_.end(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

void DeviceLink::RegisterDeviceNotifications(HidBackend::RemovalCallback onRemoval)
{
    registered_ = true;
    backend_.SetRemovalCallback(std::move(onRemoval));
}

void DeviceLink::SetDeviceFilter(std::string path)
{
    // Made absolute before the lock is taken; the lock guards only the stored filter.
    path = AbsoluteDevicePath(std::move(path));
    std::lock_guard lock(stateMutex_);
    filter_ = std::move(path);
}

std::string DeviceLink::AbsoluteDevicePath(std::string path)
{
    return DevicePath::Absolute(std::move(path));
}

std::string DeviceLink::deviceFilter() const
{
    std::lock_guard lock(stateMutex_);
    return filter_;
}

DeviceModel DeviceLink::model() const
{
    std::lock_guard lock(stateMutex_);
    return model_;
}

std::string DeviceLink::devicePath() const
{
    std::lock_guard lock(stateMutex_);
    return devicePath_;
}

HidOpenError DeviceLink::lastOpenError() const
{
    std::lock_guard lock(stateMutex_);
    return lastOpenError_;
}

std::string DeviceLink::lastOpenFailurePath() const
{
    std::lock_guard lock(stateMutex_);
    return lastOpenFailurePath_;
}

std::string DeviceLink::lastIdentityFailurePath() const
{
    std::lock_guard lock(stateMutex_);
    return identityFailurePath_;
}

bool DeviceLink::filterFound() const
{
    std::lock_guard lock(stateMutex_);
    return filterFound_;
}

std::shared_ptr<HidHandle> DeviceLink::CurrentHandle() const
{
    std::lock_guard lock(stateMutex_);
    return handle_;
}

std::optional<uint32_t> DeviceLink::OpeningExchange(uint8_t command, uint32_t argument, uint32_t firstWord)
{
    std::lock_guard lock(exchangeMutex_);
    // Phase 1 marks the opening exchange; for example, WriteBlocks sends argument 0 with the
    // transfer size as the first word.
    request_.phase = 1;
    request_.SetArgument(argument);
    // The watch reads only the first word; the rest is sent as zeros rather than stale data.
    std::memset(request_.payload, 0, sizeof request_.payload);
    request_.SetFirstWord(firstWord);
    BuildRequest(command);
    if (!Exchange())
        return std::nullopt;
    return reply_.FirstWord();
}

bool DeviceLink::ReadBlock(uint8_t command, uint32_t argument, uint8_t* destination)
{
    std::lock_guard lock(exchangeMutex_);
    std::memset(request_.payload, 0, sizeof request_.payload);
    request_.phase = 0;
    request_.SetArgument(argument);
    BuildRequest(command);
    // The echoed argument ties the reply to this block, so a reply that carries another block
    // number fails the attempt.
    if (!Exchange() || reply_.Argument() != argument)
        return false;
    std::memcpy(destination, reply_.payload, kBlockSize);
    return true;
}

bool DeviceLink::WriteBlock(uint8_t command, const uint8_t* source, uint32_t argument)
{
    std::lock_guard lock(exchangeMutex_);
    std::memcpy(request_.payload, source, kBlockSize);
    request_.phase = 0;
    request_.SetArgument(argument);
    BuildRequest(command);
    return Exchange() && reply_.Argument() == argument;
}

void DeviceLink::BuildRequest(uint8_t command)
{
    // Kept so that ValidateReply checks the reply against the command that was sent.
    commandCode_ = command;
    StampPacket(request_, command);
    PacketToReport(request_, outReport_.data());
}

bool DeviceLink::Exchange()
{
    // A closed handle is never written again; a closed link fails at once instead of
    // sitting out the read limit.
    const std::shared_ptr<HidHandle> handle = CurrentHandle();
    if (!handle || !isOpen_)
        return false;

    // A reply that came after an earlier time-out must not pass for this request's.
    handle->DropPending();

    switch (handle->Write(outReport_, timeLimit_)) {
    case HidWriteStatus::TimedOut:
        return false;
    case HidWriteStatus::Written:
    case HidWriteStatus::Failed: // the read's limit decides, as for a write refused at once
        break;
    }
    // Read again after the write, so a close that came while writing does not also sit out the
    // read's limit.
    if (!isOpen_)
        return false;

    const HidReadResult read = handle->Read(inReport_, timeLimit_);
    if (read.status != HidReadStatus::Delivered || !isOpen_)
        return false;
    // A report of the wrong length is refused before it is parsed into reply_.
    if (read.count != kReportSize)
        return false;
    return ValidateReply();
}

bool DeviceLink::ValidateReply()
{
    ReportToPacket(inReport_.data(), reply_);
    return IsAcceptableReply(reply_, commandCode_);
}

} // namespace teedesk
