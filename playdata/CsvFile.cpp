/*
 * Buffers CSV bytes in 64 KiB and writes them to a descriptor with write(2). A failed write sets
 * failed_, and every later Write, Flush and Close then returns false.
 */
#include "CsvFile.h"

#include "SystemFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace teedesk {

namespace {
// Big enough that a round costs a handful of system calls, small enough to lose little on a crash.
constexpr size_t kBufferSize = 64 * 1024;
} // namespace

std::unique_ptr<CsvFile> CsvFile::Create(const std::string& path, std::string* error)
{
    const int descriptor = SystemFile::OpenToWrite(path);
    if (descriptor < 0) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<CsvFile>(descriptor);
}

CsvFile::CsvFile(int descriptor, bool closeDescriptor) : descriptor_(descriptor), closeDescriptor_(closeDescriptor)
{
    buffer_.resize(kBufferSize);
}

CsvFile::~CsvFile() { Close(); }

bool CsvFile::Write(std::string_view bytes)
{
    if (descriptor_ < 0 || failed_)
        return false;
    // Bytes that do not fit trigger a flush first; bytes larger than the empty buffer then go
    // straight to the descriptor. With 60 KiB buffered, a 10 KiB write flushes and copies, while a
    // 100 KiB write flushes and writes directly.
    if (bytes.size() > buffer_.size() - used_) {
        if (!Flush())
            return false;
        if (bytes.size() > buffer_.size())
            return WriteAll(bytes.data(), bytes.size());
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
}

bool CsvFile::Close()
{
    if (descriptor_ < 0)
        return closeResult_;
    // The descriptor is closed even when the flush failed, and the combined result is kept so
    // later calls give the same answer.
    const bool flushed = !failed_ && Flush();
    const bool closed = !closeDescriptor_ || ::close(descriptor_) == 0;
    descriptor_ = -1;
    closeResult_ = flushed && closed;
    return closeResult_;
}

bool CsvFile::Flush()
{
    if (descriptor_ < 0 || failed_)
        return false;
    const bool written = WriteAll(buffer_.data(), used_);
    // The buffer is emptied even on failure; failed_ then stops any retry.
    used_ = 0;
    return written;
}

bool CsvFile::WriteAll(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin on a descriptor that
        // takes nothing.
        if (written <= 0) {
            failed_ = true;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace teedesk
