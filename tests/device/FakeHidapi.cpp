/*
 * Implements hidapi's and libudev's C functions over one process-wide State, so a backend linked
 * against this file sees the devices a test declares with Reset instead of hardware. Each open
 * handle carries a deque of input reports and a semaphore-mode eventfd that counts them. hid_write
 * records the report, may block while writes are held, and then queues the device's Responder
 * replies; hid_read_timeout polls the eventfd and pops one report. Unplug marks handles gone and
 * wakes their readers, and UdevEvent feeds each live udev monitor through its own eventfd. The
 * functions that touch shared state lock its mutex, and a read releases it while it polls.
 */
#include "FakeHidapi.h"

#include <hidapi.h>
#include <libudev.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

struct hid_device_ {
    std::string path;
    teedesk::test::fakehidapi::Responder responder;
    std::deque<std::vector<uint8_t>> input;
    // Semaphore mode makes each successful read of the fd take exactly one count, so one read
    // pairs with one queued report; non-blocking mode makes a read with no count fail at once
    // instead of waiting.
    int readyFd = eventfd(0, EFD_CLOEXEC | EFD_SEMAPHORE | EFD_NONBLOCK); // one count per queued report
    // Set by Unplug; from then on reads and writes on this handle return -1.
    bool gone = false;
};

struct udev {
    int unused = 0;
};

struct udev_monitor {
    int readyFd = eventfd(0, EFD_CLOEXEC | EFD_SEMAPHORE | EFD_NONBLOCK);
    // Each entry pairs an action with a device node, one count per entry on readyFd.
    std::deque<std::pair<std::string, std::string>> events;
};

struct udev_device {
    std::string action;
    std::string node;
};

namespace teedesk::test::fakehidapi {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Device> devices;
    // Every handle still open, so Unplug and Inject can reach them by path.
    std::vector<hid_device*> handles;
    std::vector<udev_monitor*> monitors;
    // Every report written, keyed by path, kept after the handle closes until Reset clears it.
    std::map<std::string, std::vector<std::vector<uint8_t>>> writes;
    bool holdWrites = false;
    // Number of hid_write calls blocked by holdWrites at this moment.
    int held = 0;
    int opens = 0;
    int closes = 0;
    bool failMonitor = false;
    // Set by every hid_read_timeout call, so a test can signal the thread waiting in it.
    std::optional<pthread_t> lastReader;
};

State& S()
{
    // One state for the whole test program, built on first use and shared by every test, which is
    // why each test starts with Reset.
    static State state;
    return state;
}

void Signal(int fd)
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(fd, &one, sizeof one);
}

// Callers hold the state's mutex. The report is queued before the count is raised, so a reader
// that takes a count finds a report waiting.
void Queue(hid_device* device, std::vector<uint8_t> report)
{
    device->input.push_back(std::move(report));
    Signal(device->readyFd);
}

} // namespace

// Open handles, monitors and the held count are left as they are; a handle leaves the list only
// through hid_close.
void Reset(std::vector<Device> devices)
{
    std::lock_guard lock(S().mutex);
    S().devices = std::move(devices);
    S().writes.clear();
    S().holdWrites = false;
    S().opens = 0;
    S().closes = 0;
    S().failMonitor = false;
    S().lastReader.reset();
    S().changed.notify_all();
}

void HoldWrites(bool hold)
{
    std::lock_guard lock(S().mutex);
    S().holdWrites = hold;
    // Wakes writers blocked in hid_write, so a release takes effect at once.
    S().changed.notify_all();
}

int heldWrites()
{
    std::lock_guard lock(S().mutex);
    return S().held;
}

void Unplug(const std::string& path)
{
    std::lock_guard lock(S().mutex);
    // The device leaves the list, so later enumerations and opens no longer find it; handles
    // already open are marked gone and their fd is signalled, so a reader sleeping in poll wakes
    // and returns -1.
    std::erase_if(S().devices, [&](const Device& device) { return device.path == path; });
    for (hid_device* device : S().handles)
        if (device->path == path) {
            device->gone = true;
            Signal(device->readyFd);
        }
}

void Inject(const std::string& path, std::vector<uint8_t> report)
{
    std::lock_guard lock(S().mutex);
    // A copy goes to every open handle on that path; with none open, the report is dropped.
    for (hid_device* device : S().handles)
        if (device->path == path)
            Queue(device, report);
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

std::vector<std::vector<uint8_t>> writes(const std::string& path)
{
    std::lock_guard lock(S().mutex);
    // Indexing the map adds an empty entry for a path never written to; the caller gets a copy.
    return S().writes[path];
}

std::optional<pthread_t> lastReader()
{
    std::lock_guard lock(S().mutex);
    return S().lastReader;
}

void FailMonitor()
{
    std::lock_guard lock(S().mutex);
    S().failMonitor = true;
}

void UdevEvent(const std::string& action, const std::string& node)
{
    std::lock_guard lock(S().mutex);
    // Only monitors that exist now receive the event, each with its own entry and count.
    for (udev_monitor* monitor : S().monitors) {
        monitor->events.emplace_back(action, node);
        Signal(monitor->readyFd);
    }
}

} // namespace teedesk::test::fakehidapi

using namespace teedesk::test::fakehidapi;

extern "C" {

int hid_init(void) { return 0; }
int hid_exit(void) { return 0; }

// The vendor and product filters are ignored. Devices come out in declaration order, and a device
// with collections 3 yields three entries with the same path; calloc zeroes every other field, so
// the last entry's next ends the list.
hid_device_info* hid_enumerate(unsigned short, unsigned short)
{
    std::lock_guard lock(S().mutex);
    hid_device_info* first = nullptr;
    hid_device_info** next = &first;
    for (const Device& device : S().devices)
        for (int i = 0; i < device.collections; ++i) {
            auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
            info->path = strdup(device.path.c_str());
            info->vendor_id = device.attributes.vendorId;
            info->product_id = device.attributes.productId;
            info->release_number = device.attributes.releaseNumber;
            *next = info;
            next = &info->next;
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

// The first declared device with this path decides. Each successful open makes a new handle with a
// copy of its responder, so one path can be opened several times; a declared failure leaves the
// configured errno, and an unknown path leaves ENOENT.
hid_device* hid_open_path(const char* path)
{
    std::lock_guard lock(S().mutex);
    for (const Device& device : S().devices) {
        if (device.path != path)
            continue;
        if (device.openFails) {
            errno = device.errnoAfterFailedOpen;
            return nullptr;
        }
        auto* opened = new hid_device_;
        opened->path = device.path;
        opened->responder = device.responder;
        S().handles.push_back(opened);
        ++S().opens;
        return opened;
    }
    errno = ENOENT;
    return nullptr;
}

void hid_close(hid_device* device)
{
    std::lock_guard lock(S().mutex);
    // Unregistered under the lock before the fd is closed and the handle freed, so Unplug and
    // Inject never reach a freed handle.
    std::erase(S().handles, device);
    ++S().closes;
    close(device->readyFd);
    delete device;
    S().changed.notify_all();
}

int hid_write(hid_device* device, const unsigned char* data, size_t length)
{
    std::unique_lock lock(S().mutex);
    // Recorded before any hold, so writes() already shows a report that is still blocked.
    S().writes[device->path].emplace_back(data, data + length);
    if (S().holdWrites) {
        ++S().held;
        // The wait releases the mutex, so other calls, and HoldWrites(false) in particular,
        // proceed while this writer is blocked.
        S().changed.wait(lock, [] { return !S().holdWrites; });
        --S().held;
    }
    // Checked after the hold, so an unplug during the hold makes this write fail.
    if (device->gone)
        return -1;
    if (device->responder)
        for (std::vector<uint8_t>& reply : device->responder({data, length}))
            Queue(device, std::move(reply));
    return static_cast<int>(length);
}

int hid_read_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds)
{
    int readyFd;
    {
        std::lock_guard lock(S().mutex);
        // Recorded before the gone check, so even a read that fails at once names its thread.
        S().lastReader = pthread_self();
        if (device->gone)
            return -1;
        readyFd = device->readyFd;
    }
    // The poll runs without the mutex, so writes, injections and Unplug can signal the fd
    // meanwhile.
    pollfd ready{readyFd, POLLIN, 0};
    const int polled = poll(&ready, 1, milliseconds);
    if (polled < 0)
        return -1; // a signal too, as hidapi's own read does
    if (polled == 0)
        return 0;
    std::lock_guard lock(S().mutex);
    // A removal seen after waking wins over reports still queued.
    if (device->gone)
        return -1;
    uint64_t count = 0;
    // Takes one count; if none is left or the queue is empty, the read returns 0 as a timeout
    // would.
    if (read(readyFd, &count, sizeof count) != sizeof count || device->input.empty())
        return 0;
    std::vector<uint8_t> report = std::move(device->input.front());
    device->input.pop_front();
    // hidapi hands a report without its id byte 0 over.
    const size_t size = report.empty() ? 0 : std::min(report.size() - 1, length);
    if (size > 0)
        std::memcpy(data, report.data() + 1, size);
    return static_cast<int>(size);
}

udev* udev_new(void) { return new udev; }

udev* udev_unref(udev* context)
{
    delete context;
    return nullptr;
}

udev_monitor* udev_monitor_new_from_netlink(udev*, const char*)
{
    std::lock_guard lock(S().mutex);
    // With FailMonitor set the call returns null and registers nothing.
    if (S().failMonitor)
        return nullptr;
    auto* monitor = new udev_monitor;
    // Registered, so UdevEvent reaches this monitor until udev_monitor_unref removes it.
    S().monitors.push_back(monitor);
    return monitor;
}

// Filters and enabling are accepted and ignored; the fd handed out is the monitor's eventfd,
// readable while events are pending.
int udev_monitor_filter_add_match_subsystem_devtype(udev_monitor*, const char*, const char*) { return 0; }
int udev_monitor_enable_receiving(udev_monitor*) { return 0; }
int udev_monitor_get_fd(udev_monitor* monitor) { return monitor->readyFd; }

udev_monitor* udev_monitor_unref(udev_monitor* monitor)
{
    std::lock_guard lock(S().mutex);
    std::erase(S().monitors, monitor);
    close(monitor->readyFd);
    delete monitor;
    return nullptr;
}

udev_device* udev_monitor_receive_device(udev_monitor* monitor)
{
    std::lock_guard lock(S().mutex);
    uint64_t count = 0;
    // One event per call; with nothing counted or queued, the caller gets null.
    if (read(monitor->readyFd, &count, sizeof count) != sizeof count || monitor->events.empty())
        return nullptr;
    auto* device = new udev_device{monitor->events.front().first, monitor->events.front().second};
    monitor->events.pop_front();
    return device;
}

// The strings live as long as the udev_device they belong to.
const char* udev_device_get_action(udev_device* device) { return device->action.c_str(); }
const char* udev_device_get_devnode(udev_device* device) { return device->node.c_str(); }

udev_device* udev_device_unref(udev_device* device)
{
    delete device;
    return nullptr;
}

} // extern "C"
