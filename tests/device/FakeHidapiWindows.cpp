/*
 * Implements hidapi's entry points for the Windows side over a process-wide list of declared
 * devices and a list of unplugged paths, both guarded by one mutex. Enumeration lists each device
 * once in declaration order. Opening fails for an undeclared path, a path marked to fail, or an
 * unplugged one, and writes succeed until their path is unplugged. Reads never yield data. Unplug
 * notifies the condition variable, so a read waiting in hid_read_timeout ends at once with -1
 * instead of running out its time.
 */
#include "FakeHidapiWindows.h"

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

struct hid_device_ {
    std::string path;
};

namespace teedesk::test::fakewinhid {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Device> devices;
    // Paths stay here until Reset; they are still listed by hid_enumerate but can no longer be
    // opened, written or read.
    std::vector<std::string> unplugged;
    int opens = 0;
    int closes = 0;
};

State& S()
{
    static State state;
    return state;
}

// Callers hold the state's mutex.
bool Unplugged(const std::string& path)
{
    return std::ranges::find(S().unplugged, path) != S().unplugged.end();
}

} // namespace

void Reset(std::vector<Device> devices)
{
    std::lock_guard lock(S().mutex);
    S().devices = std::move(devices);
    S().unplugged.clear();
    S().opens = 0;
    S().closes = 0;
}

void Unplug(const std::string& path)
{
    {
        std::lock_guard lock(S().mutex);
        S().unplugged.push_back(path);
    }
    S().changed.notify_all();
}

int opens()
{
    std::lock_guard lock(S().mutex);
    return S().opens;
}

int closes()
{
    std::lock_guard lock(S().mutex);
    return S().closes;
}

} // namespace teedesk::test::fakewinhid

using namespace teedesk::test::fakewinhid;

int hid_init()
{
    return 0;
}

int hid_exit()
{
    return 0;
}

hid_device_info* hid_enumerate(unsigned short, unsigned short)
{
    std::lock_guard lock(S().mutex);
    hid_device_info* first = nullptr;
    // Walking backwards and prepending leaves the list in declaration order: devices A then B come
    // out as A followed by B.
    for (auto device = S().devices.rbegin(); device != S().devices.rend(); ++device) {
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        info->path = static_cast<char*>(std::malloc(device->path.size() + 1));
        std::memcpy(info->path, device->path.c_str(), device->path.size() + 1);
        info->vendor_id = device->attributes.vendorId;
        info->product_id = device->attributes.productId;
        info->release_number = device->attributes.releaseNumber;
        info->next = first;
        first = info;
    }
    return first;
}

void hid_free_enumeration(hid_device_info* list)
{
    while (list) {
        hid_device_info* next = list->next;
        std::free(list->path);
        std::free(list);
        list = next;
    }
}

hid_device* hid_open_path(const char* path)
{
    std::lock_guard lock(S().mutex);
    const auto device = std::ranges::find(S().devices, std::string(path), &Device::path);
    if (device == S().devices.end() || device->openFails || Unplugged(path))
        return nullptr;
    ++S().opens;
    return new hid_device{path};
}

void hid_close(hid_device* device)
{
    {
        std::lock_guard lock(S().mutex);
        ++S().closes;
    }
    delete device;
}

int hid_write(hid_device* device, const unsigned char*, size_t length)
{
    std::lock_guard lock(S().mutex);
    // The data is not looked at; a write reports its full length until its path is unplugged.
    return Unplugged(device->path) ? -1 : static_cast<int>(length);
}

// Nothing ever arrives: the read waits out its time, or fails once the device is pulled out.
int hid_read_timeout(hid_device* device, unsigned char*, size_t, int milliseconds)
{
    std::unique_lock lock(S().mutex);
    // A negative time becomes 0, so the read checks the unplugged list once and returns. wait_for
    // yields the predicate's last value, which is true only when an unplug ended the wait.
    const bool gone = S().changed.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                                           [&] { return Unplugged(device->path); });
    return gone ? -1 : 0;
}
