#include "InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <unistd.h>

namespace {

QString LockPath(const QString& name, const QString& chosenDirectory)
{
    if (!chosenDirectory.isEmpty())
        return QDir(chosenDirectory).filePath(name + ".lock");
    // The runtime folder belongs to the user alone; the temporary folder is shared, so the
    // user's id goes into the name there.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(name + ".lock");
    return QDir(QDir::tempPath()).filePath(QString("%1-%2.lock").arg(name).arg(getuid()));
}

} // namespace

struct InstanceLock::Held {
    explicit Held(const QString& path) : file(path) {}
    QLockFile file;
};

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryAcquire(const QString& name, const QString& directory)
{
    auto held = std::make_unique<Held>(LockPath(name, directory));
    // Never stale by age; a lock left by a process that has died is taken over.
    held->file.setStaleLockTime(0);
    if (!held->file.tryLock(0))
        return false;
    m_held = std::move(held);
    return true;
}
