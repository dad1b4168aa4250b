/*
 * Turns SIGTERM, SIGHUP and SIGINT into an orderly exit. The handler only writes the signal number
 * as one byte into a non-blocking pipe. A QSocketNotifier on the read end runs OnReadable in the
 * event loop, which records the first number and exits every loop with 128 plus it. g_writeEnd is
 * the state the handler shares with the object: it is set before the handlers go in and cleared
 * once they are restored.
 */
#include "QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

// -1 means no listener, and the handler then writes nothing. The assertion keeps the handler's
// load lock-free.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// errno is saved because write may change it under the interrupted code.
void OnSignal(int number)
{
    const int savedErrno = errno;
    const int descriptor = g_writeEnd.load();
    // The pipe is non-blocking, so when it is full the byte is dropped rather than the handler
    // blocking.
    if (descriptor >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

struct QuitOnSignal::Listener {
    std::array<int, 2> pipe{-1, -1};
    QSocketNotifier* notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> previous{};
};

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent), m_listener(std::make_unique<Listener>())
{
    std::array<int, 2>& pipe = m_listener->pipe;
    // On failure no handler is installed and the destructor sees -1 and restores nothing.
    if (::pipe2(pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe = {-1, -1};
        return; // the signals keep their default action
    }
    m_listener->notifier = new QSocketNotifier(pipe[0], QSocketNotifier::Read, this);
    connect(m_listener->notifier, &QSocketNotifier::activated, this, &QuitOnSignal::OnReadable);
    // Set before sigaction, so a signal arriving right after installation already has a pipe to
    // write to.
    g_writeEnd = pipe[1];

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls; the handler goes after its first run, so a second signal
    // ends a teardown that does not end.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &m_listener->previous[i]);
}

QuitOnSignal::~QuitOnSignal()
{
    const std::array<int, 2>& pipe = m_listener->pipe;
    if (pipe[0] < 0)
        return;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &m_listener->previous[i], nullptr);
    // Cleared only after the old handlers are back, so no handler writes to the descriptors closed
    // below.
    g_writeEnd = -1;
    delete m_listener->notifier;
    ::close(pipe[0]);
    ::close(pipe[1]);
}

const char* QuitOnSignal::Name(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "a signal";
    }
}

void QuitOnSignal::OnReadable()
{
    unsigned char byte = 0;
    // Reads until the empty non-blocking pipe makes read return -1, so a burst of signals is
    // drained in one call.
    while (::read(m_listener->pipe[0], &byte, 1) == 1) {
        // Only the first signal counts; later bytes are read and discarded.
        if (m_received != 0)
            continue;
        m_received = byte;
        emit signalReceived(m_received);
        // Every loop ends, a modal box's too; any loop begun afterwards returns at once.
        QCoreApplication::exit(128 + m_received);
    }
}
