/*
 * Loads a firmware file in two steps that share the object's descriptor, length and buffer. Open
 * keeps the descriptor once it names a regular file and records a length that fits 32 bits.
 * ReadAll then reads the file whole into a fresh buffer and closes it. Load runs the two back to
 * back, and FileMessage turns each failing status into the text and caption shown.
 */
#include "FirmwareFile.h"

#include "SystemFile.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <unistd.h>

namespace teedesk {

FirmwareFile::~FirmwareFile() { Close(); }

void FirmwareFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FirmwareFile::Status FirmwareFile::Open(const std::string& path)
{
    // A second Open drops whatever an earlier call left, so bytes() stays empty until ReadAll
    // succeeds again.
    Close();
    buffer_.reset();
    loaded_ = false;
    length_ = 0;

    // Non-blocking so that a FIFO cannot hold the open; only regular files are taken.
    const int fd = SystemFile::OpenToRead(path);
    if (fd < 0)
        return Status::OpenFailed;
    SystemFile::Facts info;
    if (!SystemFile::Describe(fd, info)) {
        ::close(fd);
        return Status::LengthFailed;
    }
    if (!info.regular) {
        ::close(fd);
        return Status::OpenFailed;
    }
    // The descriptor is kept from here on, even when the size is refused, so the destructor or the
    // next Open closes it.
    fd_ = fd;
    if (info.size < 0)
        return Status::LengthFailed;
    // The opening exchange announces the length in 32 bits; a longer file would be cut short.
    if (static_cast<uint64_t>(info.size) > std::numeric_limits<uint32_t>::max())
        return Status::TooLarge;
    length_ = static_cast<uint32_t>(info.size);
    return Status::Ok;
}

FirmwareFile::Status FirmwareFile::ReadAll()
{
    if (fd_ < 0)
        return Status::ReadFailed;
    if (length_ > kMaxFirmwareBytes) {
        Close();
        return Status::Implausible;
    }
    // A zero-length file gets a one-byte buffer, and bytes() still shows nothing for it.
    buffer_.reset(new (std::nothrow) uint8_t[length_ == 0 ? 1 : length_]);
    if (!buffer_) {
        Close();
        return Status::OutOfMemory;
    }
    // One read in intent; the system may hand large files over in parts.
    size_t done = 0;
    while (done < length_) {
        const ssize_t got = ::read(fd_, buffer_.get() + done, length_ - done);
        if (got < 0 && errno == EINTR)
            continue;
        // A count of 0 means the file ended before length_; the loop stops either way, and the
        // short count fails below.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    Close();
    if (done < length_) {
        buffer_.reset();
        return Status::ReadFailed;
    }
    loaded_ = true;
    return Status::Ok;
}

FirmwareFile::Status FirmwareFile::Load(const std::string& path, FirmwareFile& file)
{
    const Status opened = file.Open(path);
    return opened == Status::Ok ? file.ReadAll() : opened;
}

FirmwareMessage FileMessage(FirmwareFile::Status status)
{
    switch (status) {
    case FirmwareFile::Status::Ok: return {};
    case FirmwareFile::Status::OpenFailed: return {"Failed to Open firmware file", "Error"};
    case FirmwareFile::Status::LengthFailed: return {"Failed to Get the length of firmware file", "Error"};
    case FirmwareFile::Status::TooLarge:
        return {"Firmware file is too large (more than 4294967295 bytes)", "Error"};
    case FirmwareFile::Status::Implausible: return kMessageIncorrectFile;
    case FirmwareFile::Status::OutOfMemory: return {"Not enough memory to read firmware file", "Error"};
    case FirmwareFile::Status::ReadFailed: return {"Failed to read firmware file!", "Open File"};
    }
    return {};
}

} // namespace teedesk
