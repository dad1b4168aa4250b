#pragma once
// What the transfer lock switches off in the window while a worker runs, and on again.

class WindowLock {
public:
    virtual ~WindowLock() = default;

    virtual void SetExitEnabled(bool enabled) = 0;
    virtual void SetCloseEnabled(bool enabled) = 0;
};
