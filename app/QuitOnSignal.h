#pragma once
// SIGTERM, SIGHUP and SIGINT end the application's event loops, so that the window goes
// through its normal teardown: a running worker stopped, the link closed, the simulated
// watch's bus folder removed. The handler only writes the signal's number into a pipe that
// the user-interface thread reads. A second signal of the same kind ends the process at once.

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

class QuitOnSignal : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

    // One at a time in a process.
    explicit QuitOnSignal(QObject* parent = nullptr);
    // The earlier handlers back.
    ~QuitOnSignal() override;

    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

    // The first signal that arrived, 0 while none has.
    int received() const { return m_received; }
    // "SIGTERM", "SIGHUP" or "SIGINT".
    static const char* Name(int number);

signals:
    void signalReceived(int number);

private:
    void OnReadable();

    std::array<int, 2> m_pipe{-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> m_previous{};
    int m_received = 0;
};
