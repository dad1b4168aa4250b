/*
 * Plays the device side of one virtual HID interface over Unix SOCK_SEQPACKET sockets. Plug binds
 * a listening socket and starts a server thread in ServeLoop, and Unplug removes the file, wakes
 * that thread through an eventfd and joins it. Each accepted connection first gets 8 attribute
 * bytes. A one-byte 0x01 request is then granted only while no other connection holds the
 * interface and opens are not refused. Datagrams from the granted connection go to the handler on
 * the server thread, and Send writes to that connection through the shared atomic grantedFd_.
 */
#include "VhidDevice.h"

#include "ByteOrder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace teedesk::sim {

namespace {

// After its attributes a connection waits for its open request, and it moves to Granted once the
// request is accepted.
enum class Stage { AwaitRequest, Granted };

struct Connection {
    int fd;
    Stage stage;
};

// Reports whether anything accepts connections at the address. A connected probe sends a single
// 0x00 byte, which the serving loop drops as an attributes-only client.
bool Answers(const sockaddr_un& address)
{
    const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const bool answered = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (answered) {
        const uint8_t attributesOnly = 0x00;
        send(probe, &attributesOnly, 1, MSG_NOSIGNAL);
    }
    close(probe);
    return answered;
}

} // namespace

VhidDevice::VhidDevice(std::string socketPath, HidAttributes attributes)
    : path_(std::move(socketPath)), attributes_(attributes)
{
}

VhidDevice::~VhidDevice() { Unplug(); }

void VhidDevice::SetHandler(ReportHandler handler)
{
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

bool VhidDevice::Serving(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= test leaves room for the terminating NUL that memcpy copies with size + 1.
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    return Answers(address);
}

bool VhidDevice::Plug()
{
    // A second Plug keeps the existing socket and reports success.
    if (plugged())
        return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    // A socket file left with no listener fails the probe's connect, so it is unlinked below and
    // replaced.
    if (Answers(address))
        return false; // another watch serves this path: taking its socket over would cut it off
    unlink(path_.c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return false;
    }
    listenFd_ = fd;
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    // The thread starts only after both descriptors are stored, because ServeLoop polls them from
    // its first round.
    server_ = std::thread([this] { ServeLoop(); });
    return true;
}

void VhidDevice::Unplug()
{
    if (!plugged())
        return;
    // The file goes first, as a real removal takes the interface away before its handles fail.
    unlink(path_.c_str());
    // The eventfd write makes the loop's first poll entry readable, so the loop ends and closes
    // its connections. The listening and wake descriptors are closed only after the join, so the
    // thread never polls a closed one.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof one);
    server_.join();
    close(listenFd_);
    close(wakeFd_);
    listenFd_ = -1;
    wakeFd_ = -1;
}

bool VhidDevice::Send(std::span<const uint8_t> datagram)
{
    // Send fails while no connection holds the interface open. It succeeds only when the whole
    // datagram went out in one send.
    const int fd = grantedFd_;
    if (fd < 0)
        return false;
    return send(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(datagram.size());
}

void VhidDevice::ServeLoop()
{
    std::vector<Connection> connections;
    // Vendor, product and release numbers sit little-endian at offsets 0, 2 and 4, and the last
    // two bytes stay zero.
    std::array<uint8_t, 8> attributes{};
    WriteU16Le(attributes.data() + 0, attributes_.vendorId);
    WriteU16Le(attributes.data() + 2, attributes_.productId);
    WriteU16Le(attributes.data() + 4, attributes_.releaseNumber);
    // On a SEQPACKET socket, a datagram longer than 4096 bytes is cut to the buffer and its excess
    // bytes are discarded.
    std::array<uint8_t, 4096> buffer{};

    // Clearing grantedFd_ when the granted connection goes lets a later open be granted.
    auto drop = [&](size_t index) {
        if (connections[index].fd == grantedFd_)
            grantedFd_ = -1;
        close(connections[index].fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    };

    for (;;) {
        // The poll list is rebuilt each round: entry 0 is the wake fd, entry 1 is the listener,
        // and connection i is at entry i + 2.
        std::vector<pollfd> polls{{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const Connection& connection : connections)
            polls.push_back({connection.fd, POLLIN, 0});
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (polls[0].revents)
            break;
        // Only the connections polled this round; one accepted below waits for the next.
        const size_t polled = connections.size();
        if (polls[1].revents & POLLIN) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (send(fd, attributes.data(), attributes.size(), MSG_NOSIGNAL) == 8)
                    connections.push_back({fd, Stage::AwaitRequest});
                else
                    close(fd);
            }
        }
        // Walk backwards so that dropping a connection keeps the poll indices valid.
        for (size_t i = polled; i-- > 0;) {
            const short events = polls[i + 2].revents;
            if (!events)
                continue;
            // A return of 0 means the peer closed, and a negative one is an error; either way the
            // connection is dropped.
            const ssize_t n = recv(connections[i].fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                drop(i);
                continue;
            }
            Connection& connection = connections[i];
            if (connection.stage == Stage::AwaitRequest) {
                // For example, a lone 0x01 while nobody holds the interface gets 0x01 back. A
                // second client sending 0x01 meanwhile gets 0x00 and is dropped.
                if (n == 1 && buffer[0] == 0x01 && grantedFd_ < 0 && !refuseOpen_) {
                    const uint8_t granted = 0x01;
                    send(connection.fd, &granted, 1, MSG_NOSIGNAL);
                    connection.stage = Stage::Granted;
                    grantedFd_ = connection.fd;
                } else {
                    if (n == 1 && buffer[0] == 0x01) {
                        const uint8_t refused = 0x00;
                        send(connection.fd, &refused, 1, MSG_NOSIGNAL);
                    }
                    drop(i); // attributes only, refused, or not the protocol
                }
                continue;
            }
            // The handler is copied under the lock and called outside it, so SetHandler is not
            // blocked during a report and a replaced handler stays alive for the call in progress.
            ReportHandler handler;
            {
                std::lock_guard lock(handlerMutex_);
                handler = handler_;
            }
            if (handler)
                handler(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
        }
    }
    // Resetting grantedFd_ after closing every connection makes held() false and Send fail once
    // the loop has ended.
    for (const Connection& connection : connections)
        close(connection.fd);
    grantedFd_ = -1;
}

} // namespace teedesk::sim
