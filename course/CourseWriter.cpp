#include "CourseWriter.h"

#include "BlockTransfer.h"
#include "CommandPacket.h"
#include "CourseStamp.h"
#include "FileCourseSource.h"

#include <new>

namespace teedesk {

namespace {

TransferResult WriteWhileLocked(DeviceLink& link, const std::string& path, TransferHost& host)
{
    CourseImage image;
    const CoursePrepareStatus status = PrepareCourseImage(path, link.model().modelIndex, image);
    if (status != CoursePrepareStatus::Ready) {
        host.ShowMessage(CoursePrepareMessage(status), kCaptionError, MessageIcon::Error);
        return {};
    }
    return SendCourseImage(link, image.data(), image.bufferSize(), image.size(), host);
}

} // namespace

TransferResult SendCourseImage(DeviceLink& link, const uint8_t* image, size_t bufferSize, uint32_t size,
                               TransferHost& host)
{
    if (size == 0 || bufferSize < size_t{BlockCount(size)} * kBlockSize)
        return {false, "the course image is empty or its buffer is short"};

    // The buffer covers the last block whole, so its bytes past the image go as the builder left them.
    const BlockTransfer transfer{Command::Course, size, [&host] { return host.IsConnected(); }};
    const BlocksResult sent = WriteBlocks(link, transfer, std::span<const uint8_t>(image, bufferSize), host);
    switch (sent.outcome) {
    case BlocksOutcome::Done:
        return {true, {}};
    case BlocksOutcome::OpeningFailed:
        return {false, "the watch did not answer the opening exchange"};
    case BlocksOutcome::DeviceRemoved:
        return {}; // the message said it
    case BlocksOutcome::BlockFailed:
        break;
    }
    return {false, "the watch did not accept block " + std::to_string(sent.block) + " of the course image"};
}

std::string CoursePrepareMessage(CoursePrepareStatus status)
{
    switch (status) {
    case CoursePrepareStatus::Ready:
        return {};
    case CoursePrepareStatus::CannotOpen:
        return kTextCourseOpenFailed;
    case CoursePrepareStatus::CannotGetLength:
        return kTextCourseLengthFailed;
    case CoursePrepareStatus::CannotBuild:
        return kTextCourseReadFailed;
    }
    return kTextCourseReadFailed;
}

CoursePrepareStatus PrepareCourseImage(const std::string& path, uint16_t modelIndex, CourseImage& image)
{
    {
        FileCourseSource file;
        switch (file.Open(path)) {
        case FileOpenStatus::Opened:
            break;
        case FileOpenStatus::CannotOpen:
            return CoursePrepareStatus::CannotOpen;
        case FileOpenStatus::CannotGetLength:
            return CoursePrepareStatus::CannotGetLength;
        }
    }
    if (!image.Build(path, modelIndex))
        return CoursePrepareStatus::CannotBuild;
    StampCourseImage(image);
    return CoursePrepareStatus::Ready;
}

TransferResult WriteCourseImage(DeviceLink& link, const std::string& path, TransferHost& host)
{
    // Locked before the build rather than after it: while the image is built, no other
    // operation may start on the link, nor the page or the program close under the worker.
    host.LockTransfer();
    TransferResult result;
    try {
        result = WriteWhileLocked(link, path, host);
    } catch (const std::bad_alloc&) {
        result = {false, "out of memory while writing the course image"};
    }
    host.UnlockTransfer(); // the image is already released
    return result;
}

} // namespace teedesk
