#pragma once
// A stand-in for hidapi and libudev, linked into a test program instead of the libraries, so a
// test can provoke what only a kernel would: a write the kernel holds, a read cut short by a
// signal, a device that goes, a path listed once per collection, an open that fails.

#include "HidBackend.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <pthread.h>

namespace teedesk::test::fakehidapi {

// Answers one written report (report id first) with whole input reports (report id first).
using Responder = std::function<std::vector<std::vector<uint8_t>>(std::span<const uint8_t> report)>;

struct Device {
    std::string path;
    HidAttributes attributes;
    int collections = 1; // hid_enumerate lists the path once per top-level collection
    Responder responder;
    bool openFails = false;
    int errnoAfterFailedOpen = EACCES; // what hidapi's clean-up happened to leave behind
};

// Forgets every device, handle and udev event; the udev monitor works again.
void Reset(std::vector<Device> devices);

// hid_write blocks, as when the kernel holds a report, until released.
void HoldWrites(bool hold);
int heldWrites();

// The device behind `path` went: reads and writes on its handles fail, as hidraw's do.
void Unplug(const std::string& path);
// A report arriving unasked (report id first; the fake hands it over without it, as hidapi does).
void Inject(const std::string& path, std::vector<uint8_t> report);

int opens();
int closes();
std::vector<std::vector<uint8_t>> writes(const std::string& path);
// The thread that last waited in hid_read_timeout.
std::optional<pthread_t> lastReader();

// udev_monitor_new_from_netlink fails from now on.
void FailMonitor();
void UdevEvent(const std::string& action, const std::string& node);

} // namespace teedesk::test::fakehidapi
