#pragma once
// The system's side of one open hidapi interface, beside hidapi's own handle: what keeps other
// programs off it, what tells that it went, and why it could not be opened.

#include "HidBackend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace teedesk {

class HidapiNode {
public:
    // Null, with the reason in `error`, when the interface cannot be taken.
    static std::unique_ptr<HidapiNode> Take(const std::string& path, HidOpenError& error);
    // Why hid_open_path failed on an interface that could be taken.
    static HidOpenError WhyOpenFailed(const std::string& path);
    // A thread of the backend's own, which the process's signals never interrupt.
    static std::thread StartThread(std::function<void()> body);

    ~HidapiNode(); // frees the interface for other programs again
    HidapiNode(const HidapiNode&) = delete;
    HidapiNode& operator=(const HidapiNode&) = delete;

    // Unplugged, as far as the system shows without asking the device.
    bool Gone() const;

private:
    HidapiNode(std::string path, int descriptor);

    const std::string path_;
    const int descriptor_; // a descriptor of our own on the node, where the system has one
    // Which node it was when taken: another device may take the name later.
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    uint64_t special_ = 0;
};

} // namespace teedesk
