#pragma once
// SIGTERM, SIGHUP and SIGINT end the application's event loops, so that the window goes
// through its normal teardown: a running worker stopped, the link closed, the simulated
// watch's bus folder removed. The handler only writes the signal's number into a pipe that
// the user-interface thread reads. A second signal of the same kind ends the process at once.
// A Windows window program gets no signals (it has no console; the system ends it with window
// messages that reach the window's own close), so there it listens to nothing.

#include <QObject>

#include <memory>

class QuitOnSignal : public QObject {
    Q_OBJECT

public:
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
    // The system's side: where the handler leaves the number.
    struct Listener;

    void OnReadable();

    std::unique_ptr<Listener> m_listener;
    int m_received = 0;
};
