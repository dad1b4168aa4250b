// The transfer lock on every way out of a transfer, the watch removed mid-transfer, the
// version query that waits for a transfer, and the window going while a worker runs.

#include "PagesFixture.h"

#include "DeviceLink.h"
#include "FirmwareMaker.h"
#include "TransferRunner.h"
#include "WindowTransferHost.h"
#include "pages/CDialog1.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

// Drives the dialog's operation pages through the success and failure paths in the data rows and
// checks the transfer lock throughout. The lock means g_bTransferBusy at 1 with the exit button
// and close disabled, and it must hold for every progressSet emission and every message box until
// TransferRunner emits transferFinished. Each test sets up the fixture in the same order: plug a
// simulated watch, show the dialog, wait for the connection, select the tab, queue the file
// dialog's answer and set the watch's faults. Only then does it click the page's button and spin
// the event loop until the finish signal arrives. Other tests unplug the watch mid-transfer, hold
// the flag by hand to make the firmware page's version query wait, and destroy the dialog during a
// long firmware write.
class TransferLockTest : public PagesFixture {
    Q_OBJECT

private slots:
    void lockIsHeldDuringATransferAndReleasedOnEveryPath_data();
    void lockIsHeldDuringATransferAndReleasedOnEveryPath();
    void removalMidTransferShowsDeviceRemoved_data();
    void removalMidTransferShowsDeviceRemoved();
    void versionQueryWaitsWhileATransferHoldsTheLink();
    void windowGoingDuringATransferWaitsForTheWorker();
};

// Each row gives the page, the kind of file the scripted file dialog hands back, the watch's
// faults, and the single message box expected (if any). It also gives the progress bar's final
// text and the bool transferFinished must carry.
void TransferLockTest::lockIsHeldDuringATransferAndReleasedOnEveryPath_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<Input>("input");
    QTest::addColumn<sim::Faults>("faults");
    QTest::addColumn<std::optional<Message>>("message");
    QTest::addColumn<QString>("progressText");
    QTest::addColumn<bool>("completed");

    sim::Faults none;
    sim::Faults refused; // every reply echoes another command: the opening exchange fails
    refused.wrongCommandEcho = true;
    sim::Faults blockFails; // block 1 never arrives intact
    blockFails.badCrcOnBlock = 1;
    blockFails.badCrcAlways = true;
    // A disengaged optional: rows using it expect that no message box is recorded at all.
    const std::optional<Message> silent;
    const MessageIcon error = MessageIcon::Error;

    QTest::newRow("firmware written") << kFirmwareTab << Input::Good << none << silent << kCompleted << true;
    QTest::newRow("firmware file missing") << kFirmwareTab << Input::Missing << none
                                           << std::optional<Message>({"Failed to Open firmware file", "Error", error})
                                           << QString() << false;
    QTest::newRow("firmware for another model")
        << kFirmwareTab << Input::WrongModel << none
        << std::optional<Message>({"Incorrect firmwarefile!", "Open File", error}) << QString() << false;
    // A refused opening exchange expects no message, an empty progress text and an unfinished
    // result.
    QTest::newRow("firmware opening refused") << kFirmwareTab << Input::Good << refused << silent << QString() << false;
    // No message, but the bar does not stand at its last position as if the update were done.
    QTest::newRow("firmware block fails twice")
        << kFirmwareTab << Input::Good << blockFails << silent << kNotCompleted << false;

    QTest::newRow("course written") << kCourseTab << Input::Good << none << silent << kCompleted << true;
    QTest::newRow("course file missing") << kCourseTab << Input::Missing << none
                                         << std::optional<Message>({"Failed to Open course file", "Error", error})
                                         << QString() << false;
    QTest::newRow("course for another model") << kCourseTab << Input::WrongModel << none
                                              << std::optional<Message>({"Failed to read course file", "Error", error})
                                              << QString() << false;
    QTest::newRow("course opening refused") << kCourseTab << Input::Good << refused << silent << QString() << false;
    QTest::newRow("course block fails twice")
        << kCourseTab << Input::Good << blockFails << silent << kNotCompleted << false;

    QTest::newRow("play data imported") << kPlayDataTab << Input::Good << none << silent << kCompleted << true;
    QTest::newRow("play data file cannot be created")
        << kPlayDataTab << Input::Unwritable << none
        << std::optional<Message>({"Failed to create play data file", "Error", error}) << QString() << false;
    // Every session is left out: the import says so instead of "completed".
    QTest::newRow("play data blocks fail twice")
        << kPlayDataTab << Input::Good << blockFails
        << std::optional<Message>({"Failed to import 3 of 3 sessions (session 1, 2, 3)", "Error", error})
        << kNotCompleted << false;
}

// Runs one row end to end, counting every progress update and message box seen without the full
// lock.
void TransferLockTest::lockIsHeldDuringATransferAndReleasedOnEveryPath()
{
    QFETCH(int, tab);
    QFETCH(Input, input);
    QFETCH(sim::Faults, faults);
    QFETCH(std::optional<Message>, message);
    QFETCH(QString, progressText);
    QFETCH(bool, completed);

    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(tab));
    ShowTab(tab);
    m_fileDialogs.Answer(MakeInput(tab, input, teedesk::kModelBandA));
    QSignalSpy finished(&dialog.runner(), &TransferRunner::transferFinished);
    int lockedWhileShown = 0, unlockedWhileShown = 0;
    // Each box shown is counted as locked only if all three parts of the lock hold while it is up;
    // any one missing counts it as unlocked.
    m_messages.whileShown = [&](const RecordedMessageBoxes::Message&) {
        (g_bTransferBusy == 1 && !dialog.exitButton()->isEnabled() && !dialog.closeEnabled() ? lockedWhileShown
                                                                                               : unlockedWhileShown)++;
    };
    int unlockedProgress = 0;
    connect(&dialog.runner(), &TransferRunner::progressSet, this, [&] {
        // The bool adds 1 for each progressSet seen with any part of the lock missing, so a
        // correct run leaves the sum at 0.
        unlockedProgress += g_bTransferBusy != 1 || dialog.exitButton()->isEnabled() || dialog.closeEnabled();
    });

    // None of the faults touches the play data page's count, which comes before the dialog.
    m_watch->SetFaults(faults);

    // The lock is checked at once after the click, while the worker started by it is still
    // running.
    Page(tab)->button()->click();
    ExpectLocked();
    // The page refuses a second start while the lock is held.
    bool secondRan = false;
    // A second request reaches the same runner with stub callables; Start must return false and
    // never call the work function, which would set secondRan.
    const TransferRunner::Page second{*Page(tab), [] { return true; }, [] {}};
    QVERIFY(!dialog.runner().Start(dialog.link(), second, [&](WindowTransferHost&) {
        secondRan = true;
        return teedesk::TransferResult{};
    }));
    // Spins until exactly one transferFinished has arrived; its first argument is the completed
    // flag compared with the row.
    QVERIFY(SpinUntil([&] { return finished.count() == 1; }));
    QVERIFY(!secondRan);
    QCOMPARE(finished.first().at(0).toBool(), completed);

    // The page must be idle again with the watch still connected (true), and no update or box may
    // have appeared outside the lock.
    ExpectIdle(tab, true);
    QCOMPARE(unlockedProgress, 0);
    QCOMPARE(unlockedWhileShown, 0);
    QCOMPARE(dialog.progress()->text(), progressText);
    // With a message expected, exactly one box must be recorded, owned by the page, and shown once
    // while locked.
    if (message) {
        QCOMPARE(m_messages.messages().size(), 1);
        QCOMPARE(m_messages.messages().first().text, message->text);
        QCOMPARE(m_messages.messages().first().caption, message->caption);
        QCOMPARE(m_messages.messages().first().icon, message->icon);
        QCOMPARE(m_messages.messages().first().owner, static_cast<QWidget*>(Page(tab)));
        QCOMPARE(lockedWhileShown, 1);
    } else {
        QVERIFY(m_messages.messages().isEmpty());
    }
}

void TransferLockTest::removalMidTransferShowsDeviceRemoved_data()
{
    // The tab column comes from the fixture's OperationPageRows.
    OperationPageRows();
}

void TransferLockTest::removalMidTransferShowsDeviceRemoved()
{
    QFETCH(int, tab);
    Plug(teedesk::kModelBandA, 3, std::chrono::milliseconds(2));
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(tab));
    ShowTab(tab);
    const QString input = MakeInput(tab, Input::Good, teedesk::kModelBandA);
    m_fileDialogs.Answer(input);
    sim::Faults faults;
    // The watch disconnects after its second block exchange.
    faults.unplugAfterBlock = 2;
    m_watch->SetFaults(faults); // block exchanges only: the play data page's count is answered

    // The position after block 2: the third one set, or the fourth on the play data page,
    // which first sets 0 for the session. The worker waits for this call meanwhile.
    const int afterBlock2 = tab == kPlayDataTab ? 3 : 2;
    // calls counts progressSet emissions; only the one at index afterBlock2 does the checks, e.g.
    // on the course tab the third emission, index 2.
    int calls = 0;
    bool sawDisconnectedPair = false, stillLocked = false;
    connect(&dialog.runner(), &TransferRunner::progressSet, this, [&] {
        if (calls++ != afterBlock2)
            return;
        // qWaitFor processes events inside the slot, so the page can show the disconnected
        // pictures while the transfer still holds the lock; stillLocked records that the lock
        // survived the removal.
        sawDisconnectedPair = QTest::qWaitFor([&] { return Page(tab)->buttonPictures() == Pair(tab, false); }, kWaitMs);
        stillLocked = g_bTransferBusy == 1 && !Page(tab)->button()->isEnabled();
    });
    QSignalSpy finished(&dialog.runner(), &TransferRunner::transferFinished);
    Page(tab)->button()->click();
    QVERIFY(SpinUntil([&] { return finished.count() == 1; }));

    QVERIFY(sawDisconnectedPair);
    QVERIFY(stillLocked);
    // The play data page then says that the import left sessions out.
    QCOMPARE(m_messages.messages().size(), tab == kPlayDataTab ? 2 : 1);
    QCOMPARE(m_messages.messages().first().text, QStringLiteral("Device removed!"));
    QCOMPARE(m_messages.messages().first().caption, QStringLiteral("Error"));
    QCOMPARE(m_messages.messages().first().icon, MessageIcon::Error);
    // The watch is gone: the page says so, and is usable again.
    ExpectIdle(tab, false);
    if (tab == kPlayDataTab) {
        QCOMPARE(m_messages.messages().last().text, QStringLiteral("Failed to import 3 of 3 sessions (session 1, 2, 3)"));
        QCOMPARE(dialog.progress()->text(), kNotCompleted);
        // The play data file is still written and compared with Expected for a count of 0; other
        // pages clear the bar and the watch must have received nothing from the input.
        QCOMPARE(ReadAll(input), Expected(tab, input, teedesk::kModelBandA, 0));
    } else {
        QCOMPARE(dialog.progress()->text(), QString());
        QVERIFY(Received(tab, input).isEmpty());
    }
}

// With the flag held before plugging, the firmware page must send no Version command; once
// released it must send exactly one and show the result.
void TransferLockTest::versionQueryWaitsWhileATransferHoldsTheLink()
{
    CTeeDeskDlg& dialog = Shown();
    g_bTransferBusy = 1; // another page's worker owns the link
    Plug(teedesk::kModelBandA);
    QVERIFY(WaitConnected(kFirmwareTab));
    // 200 ms gives the query time to run if it were not waiting, so a count of 0 shows it held
    // back.
    QTest::qWait(200);
    QCOMPARE(CommandCount(teedesk::Command::Version), 0);
    QCOMPARE(dialog.firmwarePage()->versionText()->text(), QString());

    g_bTransferBusy = 0;
    // Retries until the version is shown or kWaitMs runs out.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.firmwarePage()->versionShown(), kWaitMs);
    QCOMPARE(CommandCount(teedesk::Command::Version), 1);
}

void TransferLockTest::windowGoingDuringATransferWaitsForTheWorker()
{
    // Reply delay slows each exchange so the large firmware write is still running when the dialog
    // goes.
    Plug(teedesk::kModelBandA, 3, std::chrono::milliseconds(5));
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(kFirmwareTab));
    ShowTab(kFirmwareTab);
    teedesk::tools::FirmwareRecipe recipe;
    recipe.bodySize = 400 * 1024; // far longer than this test waits
    const QString path = m_folder->path() + "/large.bin";
    WriteAll(path, teedesk::tools::MakeFirmware(recipe).bytes);
    m_fileDialogs.Answer(path);
    int positions = 0;
    connect(&dialog.runner(), &TransferRunner::progressSet, this, [&] { ++positions; });

    Page(kFirmwareTab)->button()->click();
    // Three positions show the write is under way before the dialog is destroyed.
    QVERIFY(SpinUntil([&] { return positions >= 3; }));
    QCOMPARE(g_bTransferBusy.load(), 1);
    // After destruction the flag must be back at 0, the shared link pointer null, and the watch
    // must hold no firmware from the cut-off write.
    m_dialog.reset(); // returns once the worker has stopped
    QCOMPARE(g_bTransferBusy.load(), 0);
    QCOMPARE(g_pDeviceLink.load(), nullptr);
    QVERIFY(m_watch->ReceivedFirmware().empty());
}

// QTEST_MAIN runs every private slot, feeding each test its _data rows.
QTEST_MAIN(TransferLockTest)
#include "TransferLockTest.moc"
