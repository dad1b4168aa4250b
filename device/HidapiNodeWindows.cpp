#include "HidapiNode.h"

#include "SystemFile.h"

#include <utility>

#include <windows.h>

namespace teedesk {

// hidapi opens an interface shared for reading and writing, and Windows cannot refuse others a
// handle shared so: there is nothing to take beside it.
std::unique_ptr<HidapiNode> HidapiNode::Take(const std::string& path, HidOpenError& error)
{
    error = HidOpenError::None;
    return std::unique_ptr<HidapiNode>(new HidapiNode(path, -1));
}

// hidapi keeps only a message: open it again as hidapi does, and read the system's error.
HidOpenError HidapiNode::WhyOpenFailed(const std::string& path)
{
    const HANDLE probe = CreateFileW(SystemFile::Path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OVERLAPPED, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return HidOpenError::Failed;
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
