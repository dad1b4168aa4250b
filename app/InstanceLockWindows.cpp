#include "InstanceLock.h"

#include <QDir>

#include <windows.h>

struct InstanceLock::Held {
    HANDLE mutex = nullptr;
    ~Held()
    {
        if (mutex)
            CloseHandle(mutex);
    }
};

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryAcquire(const QString& name, const QString& directory)
{
    QString mutexName = name;
    // A mutex name may hold anything but a backslash, which would name a namespace.
    if (!directory.isEmpty())
        mutexName += QLatin1Char(' ') + QDir::fromNativeSeparators(directory);
    auto held = std::make_unique<Held>();
    // Not owned: only its existence counts, and it goes with the last handle.
    SetLastError(ERROR_SUCCESS);
    held->mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(mutexName.utf16()));
    if (!held->mutex || GetLastError() == ERROR_ALREADY_EXISTS)
        return false;
    m_held = std::move(held);
    return true;
}
