#pragma once
// One running window per user. Held for the life of the process; the system lets go of it
// when the process ends, however it ends, so a crashed instance blocks nobody.

#include <QString>

#include <memory>

class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object now holds the lock called `name`; false when another holder has it
    // or the system would not make it. A `directory` keeps the instances of tests apart.
    bool TryAcquire(const QString& name, const QString& directory);

private:
    struct Held;
    std::unique_ptr<Held> m_held;
};
