#include "HidapiNode.h"

#include "SystemFile.h"

#include <utility>

#include <windows.h>

namespace teedesk {

namespace {

// The interface opened as hidapi opens it, for reading and writing, and closed again: None
// when that works, else Windows' reason.
HidOpenError Probe(const std::string& path)
{
    const HANDLE probe = CreateFileW(SystemFile::Path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OVERLAPPED, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return HidOpenError::None;
    }
    switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
        return HidOpenError::Busy;
    case ERROR_ACCESS_DENIED:
        return HidOpenError::AccessDenied;
    default:
        return HidOpenError::Failed;
    }
}

} // namespace

// hidapi opens an interface shared for reading and writing, and Windows cannot refuse others a
// handle shared so: there is nothing to hold beside it. But where that open is refused (another
// program holds the interface alone), hidapi falls back to a handle without read or write
// access, which would pass for an open watch and then fail as if unplugged: ask first.
std::unique_ptr<HidapiNode> HidapiNode::Take(const std::string& path, HidOpenError& error)
{
    error = Probe(path);
    if (error != HidOpenError::None)
        return nullptr;
    return std::unique_ptr<HidapiNode>(new HidapiNode(path, -1));
}

// hidapi keeps only a message: open it again as hidapi does, and read the system's error.
HidOpenError HidapiNode::WhyOpenFailed(const std::string& path)
{
    const HidOpenError why = Probe(path);
    return why == HidOpenError::None ? HidOpenError::Failed : why;
}

std::thread HidapiNode::StartThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

HidapiNode::HidapiNode(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

HidapiNode::~HidapiNode() = default;

// A removed interface fails hidapi's next read or write, and the device notices report it.
bool HidapiNode::Gone() const
{
    return false;
}

} // namespace teedesk
