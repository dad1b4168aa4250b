#pragma once
// A USB device made with configfs (libcomposite) on a dummy_hcd controller: one HID function
// per interface, in order. Binding its controller plugs it in; the host side's usbhid driver
// gives each interface a hidraw node, the device side a /dev/hidgN.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace teedesk::test {

struct GadgetInterface {
    std::vector<uint8_t> reportDescriptor;
    int reportLength = 0;
    int subclass = 0; // 1 with protocol 1: a boot keyboard
    int protocol = 0;
};

// The watch's protocol interface: vendor page, one 268-byte input and one 268-byte output
// report, no report id.
GadgetInterface WatchInterface();
// A boot keyboard's interface: 8-byte input reports, a 1-byte LED output report.
GadgetInterface KeyboardInterface();

class UsbGadget {
public:
    // `controller` is the index of a dummy_udc/dummy_hcd pair; each gadget needs its own.
    UsbGadget(std::string name, uint16_t vendorId, uint16_t productId, uint16_t release,
              std::vector<GadgetInterface> interfaces, int controller);
    ~UsbGadget();
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    bool made() const { return made_; }
    // Plug waits until the host has a hidraw node for every interface (false after `limit`).
    bool Plug(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Pulls the cable and returns when the host's nodes are gone (false after `limit`).
    bool Unplug(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Only the write to the UDC file: the cable out, nothing waited for.
    void PullCable();

    std::string udcFile() const { return directory_ + "/UDC"; }
    std::string controllerName() const;
    // The device side of interface `index`: /dev/hidgN.
    std::string GadgetNode(size_t index) const;
    // The host side of interface `index`: /dev/hidrawN, or nothing while unplugged.
    std::optional<std::string> HostNode(size_t index) const;

private:
    std::string directory_;
    int controller_;
    size_t interfaceCount_;
    bool made_ = false;
};

// Whether this process runs where gadgets can be made (root, configfs and dummy_hcd present).
bool GadgetsAvailable();

} // namespace teedesk::test
