// The single-instance lock: a second holder is refused while the first lives, and the lock is
// free again once the first goes; locks of other names or folders stay apart.

#include "InstanceLock.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Each slot builds its own locks, and the folder slots use fresh temporary folders, so a lock left
// by one slot cannot refuse another.
class InstanceLockTest : public QObject {
    Q_OBJECT

private slots:
    void secondHolderIsRefusedUntilTheFirstGoes();
    void otherNamesAndFoldersDoNotCollide_data();
    void otherNamesAndFoldersDoNotCollide();
#ifdef Q_OS_WIN
    void withoutAFolderItIsTheNamedMutex();
#endif
};

void InstanceLockTest::secondHolderIsRefusedUntilTheFirstGoes()
{
    // The folder name holds non-ASCII characters, so the lock must work with a path outside ASCII.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ロック-XXXXXX"));
    QVERIFY(folder.isValid());
    // The first holder sits behind a unique_ptr so that reset can destroy it mid-test, and
    // destroying it must free the lock.
    auto first = std::make_unique<InstanceLock>();
    QVERIFY(first->TryAcquire(QStringLiteral("Dravik GOLF"), folder.path()));

    InstanceLock second;
    QVERIFY(!second.TryAcquire(QStringLiteral("Dravik GOLF"), folder.path()));
    // Refused again, not stuck in between.
    QVERIFY(!second.TryAcquire(QStringLiteral("Dravik GOLF"), folder.path()));

    // Destroying the first holder frees the lock, and the same object that was refused twice now
    // succeeds, so a refused InstanceLock can be used again.
    first.reset();
    QVERIFY(second.TryAcquire(QStringLiteral("Dravik GOLF"), folder.path()));
}

void InstanceLockTest::otherNamesAndFoldersDoNotCollide_data()
{
    QTest::addColumn<QString>("otherName");
    QTest::addColumn<bool>("otherFolder");
    QTest::newRow("same name, other folder") << QStringLiteral("Dravik GOLF") << true;
    QTest::newRow("other name, same folder") << QStringLiteral("Dravik GOLF 2") << false;
    // Only the case differs here, and the lock is still expected to be taken: names are compared
    // with case kept.
    QTest::newRow("name differing in case") << QStringLiteral("dravik golf") << false;
}

void InstanceLockTest::otherNamesAndFoldersDoNotCollide()
{
    QFETCH(QString, otherName);
    QFETCH(bool, otherFolder);
    QTemporaryDir one;
    QTemporaryDir two;
    QVERIFY(one.isValid() && two.isValid());

    InstanceLock first;
    QVERIFY(first.TryAcquire(QStringLiteral("Dravik GOLF"), one.path()));
    InstanceLock other;
    // otherFolder picks the second temporary folder; when it is false, both locks share the first
    // folder and differ only by name.
    QVERIFY(other.TryAcquire(otherName, otherFolder ? two.path() : one.path()));
}

#ifdef Q_OS_WIN
// Without a folder, the lock on Windows is a kernel mutex carrying the plain name, so another
// caller can open it by that name.
void InstanceLockTest::withoutAFolderItIsTheNamedMutex()
{
    const wchar_t* const name = L"Dravik GOLF";
    {
        InstanceLock lock;
        QVERIFY(lock.TryAcquire(QStringLiteral("Dravik GOLF"), QString()));
        // OpenMutexW succeeds only while a mutex of that name exists, which shows that the lock
        // created it under exactly that name.
        HANDLE seen = OpenMutexW(SYNCHRONIZE, FALSE, name);
        QVERIFY(seen != nullptr);
        CloseHandle(seen);
    }
    // Gone with the holder's handle.
    QVERIFY(OpenMutexW(SYNCHRONIZE, FALSE, name) == nullptr);
    // ERROR_FILE_NOT_FOUND shows that the open failed because the mutex is gone, not for some
    // other reason such as access.
    QCOMPARE(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
#endif

// The guiless main runs on a QCoreApplication, since none of these slots needs a window.
QTEST_GUILESS_MAIN(InstanceLockTest)
#include "InstanceLockTest.moc"
