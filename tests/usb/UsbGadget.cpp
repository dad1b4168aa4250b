/*
 * Builds and tears down a configfs USB gadget with one HID function per interface, binds it to a
 * dummy controller, and finds the nodes each side of the link gets. The constructor writes the
 * ids, strings, one configuration and the functions, linking each function into the configuration
 * in index order; made() reports whether the checked steps worked. Plug and Unplug write the UDC
 * file, then poll sysfs and /dev every 20 ms through HostNode and GadgetNode until the nodes
 * appear or vanish or the limit passes. The destructor unplugs and removes the tree in reverse of
 * its creation.
 */
#include "UsbGadget.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace teedesk::test {

namespace {

const std::string kGadgets = "/sys/kernel/config/usb_gadget";

// True only if the stream is still good after the flush, so a rejected write shows up as false.
bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

// Gives the first line without its newline, or an empty string if the file cannot be opened;
// Unplug reads an empty UDC file as unbound.
std::string ReadLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Four hex digits with a 0x prefix, e.g. 0x12 gives "0x0012"; the six characters plus the
// terminator fit the eight-byte buffer.
std::string Hex(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

} // namespace

GadgetInterface WatchInterface()
{
    return {{0x06, 0x00, 0xFF,       // usage page: vendor 0xFF00
             0x09, 0x01,             // usage 1
             0xA1, 0x01,             // application collection
             0x09, 0x02,             //   usage 2
             0x15, 0x00,             //   logical minimum 0
             0x26, 0xFF, 0x00,       //   logical maximum 255
             0x75, 0x08,             //   8 bits
             0x96, 0x0C, 0x01,       //   268 of them
             0x81, 0x02,             //   input
             0x09, 0x03,             //   usage 3
             0x91, 0x02,             //   output, the same size
             0xC0},
            268, 0, 0};
}

GadgetInterface KeyboardInterface()
{
    return {{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
             0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x03, 0x95, 0x05, 0x75, 0x01,
             0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x03, 0x95, 0x06,
             0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0},
            8, 1, 1};
}

// The error_code overloads make a missing path read as false instead of throwing; only the
// controller numbered 0 is checked.
bool GadgetsAvailable()
{
    std::error_code error;
    return geteuid() == 0 && std::filesystem::is_directory(kGadgets, error) &&
           std::filesystem::exists("/sys/class/udc/dummy_udc.0", error);
}

UsbGadget::UsbGadget(std::string name, uint16_t vendorId, uint16_t productId, uint16_t release,
                     std::vector<GadgetInterface> interfaces, int controller)
    : directory_(kGadgets + "/" + name), controller_(controller), interfaceCount_(interfaces.size())
{
    namespace fs = std::filesystem;
    std::error_code error;
    // create_directory returns false when the directory already exists or cannot be made, so made_
    // stays false and nothing is written.
    if (!fs::create_directory(directory_, error))
        return;
    // Only these id writes and the per-function steps feed ok; the string and configuration writes
    // below do not change made_.
    bool ok = WriteText(directory_ + "/idVendor", Hex(vendorId)) &&
              WriteText(directory_ + "/idProduct", Hex(productId)) &&
              WriteText(directory_ + "/bcdDevice", Hex(release)) && WriteText(directory_ + "/bcdUSB", "0x0200");
    fs::create_directories(directory_ + "/strings/0x409", error);
    WriteText(directory_ + "/strings/0x409/manufacturer", "TeeDesk tests");
    WriteText(directory_ + "/strings/0x409/product", name);
    WriteText(directory_ + "/strings/0x409/serialnumber", name);
    fs::create_directories(directory_ + "/configs/c.1", error);
    WriteText(directory_ + "/configs/c.1/MaxPower", "100");
    for (size_t i = 0; ok && i < interfaces.size(); ++i) {
        const std::string function = directory_ + "/functions/hid.usb" + std::to_string(i);
        const GadgetInterface& interface = interfaces[i];
        ok = fs::create_directories(function, error) &&
             WriteText(function + "/report_length", std::to_string(interface.reportLength)) &&
             WriteText(function + "/subclass", std::to_string(interface.subclass)) &&
             WriteText(function + "/protocol", std::to_string(interface.protocol)) &&
             WriteText(function + "/report_desc",
                       std::string(interface.reportDescriptor.begin(), interface.reportDescriptor.end()));
        // The configuration lists its functions in the order they are linked: the interface numbers.
        fs::create_directory_symlink(function, directory_ + "/configs/c.1/hid.usb" + std::to_string(i), error);
        // A failed link sets error, which marks the gadget unmade even when every write worked.
        ok = ok && !error;
    }
    made_ = ok;
}

UsbGadget::~UsbGadget()
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Teardown runs whenever the directory exists, even if construction stopped part way; each
    // remove with an error_code fails quietly for parts never made.
    if (!fs::exists(directory_, error))
        return;
    // Unbinding comes first, then links, configuration, functions, strings and the gadget itself,
    // the reverse of creation, since a directory can only be removed once it is empty.
    Unplug();
    for (size_t i = 0; i < interfaceCount_; ++i)
        fs::remove(directory_ + "/configs/c.1/hid.usb" + std::to_string(i), error);
    fs::remove(directory_ + "/configs/c.1", error);
    for (size_t i = 0; i < interfaceCount_; ++i)
        fs::remove(directory_ + "/functions/hid.usb" + std::to_string(i), error);
    fs::remove(directory_ + "/strings/0x409", error);
    fs::remove(directory_, error);
}

std::string UsbGadget::controllerName() const { return "dummy_udc." + std::to_string(controller_); }

bool UsbGadget::Plug(std::chrono::milliseconds limit)
{
    // The UDC file takes the controller name and a newline, e.g. dummy_udc.2 for controller 2.
    if (!made_ || !WriteText(udcFile(), controllerName() + "\n"))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool all = true;
        // An interface counts only when the host has its hidraw node and the device's hidg node
        // exists; with the default 10 s limit this is about 500 polls at most.
        for (size_t i = 0; i < interfaceCount_; ++i)
            all = all && HostNode(i).has_value() && access(GadgetNode(i).c_str(), F_OK) == 0;
        if (all)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void UsbGadget::PullCable() { WriteText(udcFile(), "\n"); }

bool UsbGadget::Unplug(std::chrono::milliseconds limit)
{
    // An empty UDC file means nothing is bound, so there are no host nodes to wait for.
    if (ReadLine(udcFile()).empty())
        return true;
    PullCable();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool any = false;
        // Done once no interface has a host node; the device-side hidg nodes are not checked.
        for (size_t i = 0; i < interfaceCount_; ++i)
            any = any || HostNode(i).has_value();
        if (!any)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string UsbGadget::GadgetNode(size_t index) const
{
    // "major:minor"; the node is named after the minor.
    const std::string dev = ReadLine(directory_ + "/functions/hid.usb" + std::to_string(index) + "/dev");
    // For a dev file reading 243:1 this gives /dev/hidg1; a missing dev file gives an empty line
    // and so an empty path.
    const size_t colon = dev.find(':');
    return colon == std::string::npos ? std::string() : "/dev/hidg" + dev.substr(colon + 1);
}

std::optional<std::string> UsbGadget::HostNode(size_t index) const
{
    namespace fs = std::filesystem;
    std::error_code error;
    // .../dummy_hcd.K/usbB/B-1/B-1:1.I/0003:VVVV:PPPP.NNNN/hidraw/hidrawN
    const std::string host = "/dummy_hcd." + std::to_string(controller_) + "/";
    // With the trailing slash, controller 1 cannot match dummy_hcd.12; the interface part, e.g.
    // :1.1/ for index 1, picks the interface within configuration 1.
    const std::string interface = ":1." + std::to_string(index) + "/";
    for (const auto& entry : fs::directory_iterator("/sys/class/hidraw", error)) {
        const std::string device = fs::canonical(entry.path(), error).string();
        if (error)
            continue;
        if (device.find(host) != std::string::npos && device.find(interface) != std::string::npos) {
            const std::string node = "/dev/" + entry.path().filename().string();
            // A sysfs entry whose /dev node is not there yet counts as absent, so Plug keeps
            // polling.
            if (access(node.c_str(), F_OK) == 0)
                return node;
        }
    }
    return std::nullopt;
}

} // namespace teedesk::test
