// The operation pages as they are shown: layout and texts, the click that finds no watch, the
// firmware version line, and the button pressed with Space that gets its focus back.

#include "PagesFixture.h"

#include "DialogUnits.h"
#include "TransferRunner.h"
#include "pages/CDialog1.h"

#include <QLabel>
#include <QSignalSpy>

// Each slot with a _data table runs once per row, with PagesFixture's init and cleanup slots
// giving every row a new bus, folder and dialog.
class PageDisplayTest : public PagesFixture {
    Q_OBJECT

private slots:
    void pagesKeepTheirLayoutAndTexts_data();
    void pagesKeepTheirLayoutAndTexts();
    void clickWhileNotConnectedShowsTheMessageAndSendsNothing_data();
    void clickWhileNotConnectedShowsTheMessageAndSendsNothing();
    void versionIsReadOncePerConnection_data();
    void versionIsReadOncePerConnection();
    void spaceOnTheFocusedButtonRunsTheOperationAndTheFocusComesBack_data();
    void spaceOnTheFocusedButtonRunsTheOperationAndTheFocusComesBack();
};

// Each row gives a tab, the description it must show and the value its timerId() must return.
void PageDisplayTest::pagesKeepTheirLayoutAndTexts_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("timerId");
    QTest::newRow("play data") << kPlayDataTab << QStringLiteral("\n LINKORAに保存したプレーデータをPCに取り込みます。")
                               << 1128;
    QTest::newRow("course") << kCourseTab
                            << QStringLiteral("\n LINKORAのゴルフ場データをアップデートします。\n アップデートには約10分"
                                              "かかります。\n 書き込み中はUSBケーブルを抜かないでください。\n データ"
                                              "が破損する恐れがあります。")
                            << 1125;
    QTest::newRow("firmware") << kFirmwareTab
                              << QStringLiteral("\n LINKORAのファームウェアをアップデートします。\n アップデートには約1"
                                                "分かかります。\n 書き込み中はUSBケーブルを抜かないでください。\n デ"
                                                "ータが破損する恐れがあります。")
                              << 1124;
}

// Layout is checked in fixed pixel rectangles, so any size or font change in the pages shows up
// here. With no watch plugged, each button must show its disconnected pictures.
void PageDisplayTest::pagesKeepTheirLayoutAndTexts()
{
    QFETCH(int, tab);
    QFETCH(QString, text);
    QFETCH(int, timerId);
    // No Plug before showing, so nothing is on the bus.
    CTeeDeskDlg& dialog = Shown();
    TransferPage* page = Page(tab);
    QCOMPARE(page->button()->geometry(), QRect(18, 43, 140, 134));
    QCOMPARE(page->description()->geometry(), QRect(165, 43, 504, 134));
    QCOMPARE(page->description()->text(), text);
    QCOMPARE(page->description()->font(), dialog.uiFont());
    QCOMPARE(page->description()->frameShape(), QFrame::Box);
    QCOMPARE(page->timerId(), timerId);
    QVERIFY(page->button()->hasImage());
    QVERIFY(page->button()->isEnabled());
    QCOMPARE(page->buttonPictures(), Pair(tab, false)); // no watch on the bus
    // Only the firmware page has a version line.
    if (tab == kFirmwareTab) {
        QLabel* version = dialog.firmwarePage()->versionText();
        // The template's size and left edge, above the button.
        const QRect line = DialogUnitsToPixels(8, 14, 312, 11);
        QCOMPARE(version->geometry().size(), line.size());
        QCOMPARE(version->geometry().left(), line.left());
        QVERIFY(version->geometry().bottom() < page->button()->geometry().top());
        QCOMPARE(version->font(), dialog.uiFont());
        // Empty because no watch has been read.
        QCOMPARE(version->text(), QString());
    }
}

void PageDisplayTest::clickWhileNotConnectedShowsTheMessageAndSendsNothing_data()
{
    OperationPageRows();
}

// The hour-long page timer keeps the page from ever polling, so the watcher's global flag says
// connected while the page still treats the watch as absent. The click must then show the
// connection message and reset the progress bar, without any file dialog or transfer command.
void PageDisplayTest::clickWhileNotConnectedShowsTheMessageAndSendsNothing()
{
    QFETCH(int, tab);
    Plug(teedesk::kModelBandA);
    // The watcher finds the watch, but the page's timer has not looked yet.
    CTeeDeskDlg& dialog = Shown(std::chrono::hours(1));
    // Waiting on the global flag alone, not WaitConnected, since the page itself must not see the
    // watch.
    QVERIFY(QTest::qWaitFor([] { return g_bDeviceConnected == 1; }, kWaitMs));
    ShowTab(tab);
    // Dropping earlier requests leaves only what the click sends in the log.
    m_watch->ClearRequests();
    // Values other than the defaults, so the checks below prove the click cleared them.
    dialog.progress()->SetPos(42);
    dialog.progress()->setText(QStringLiteral("earlier"));

    std::pair<int, int> whileShown;
    // This hook runs while the message box is up, capturing the button's pictures at that moment.
    m_messages.whileShown = [&](const RecordedMessageBoxes::Message&) { whileShown = Page(tab)->buttonPictures(); };
    Page(tab)->button()->click();

    QCOMPARE(m_messages.messages().size(), 1);
    const RecordedMessageBoxes::Message& message = m_messages.messages().first();
    QCOMPARE(message.text, QStringLiteral("端末とUSBの接続を確認してください"));
    QCOMPARE(message.caption, QStringLiteral(" "));
    QCOMPARE(message.icon, MessageIcon::None);
    QCOMPARE(message.owner, static_cast<QWidget*>(Page(tab)));
    // During the message the button shows its notConnected picture with 0 as the second member,
    // then returns to the disconnected pair.
    QCOMPARE(whileShown, std::pair(Page(tab)->pictures().notConnected, 0));
    QCOMPARE(Page(tab)->buttonPictures(), Pair(tab, false));

    QCOMPARE(dialog.progress()->GetPos(), 0);
    QCOMPARE(dialog.progress()->text(), QString());
    QVERIFY(m_fileDialogs.calls().isEmpty());
    ExpectIdle(tab, false);
    QTest::qWait(50); // anything sent would show in the log by now
    QVERIFY(!TransferCommandsSent());
}

// The kModelBandF row has no Bluetooth part after a tab.
void PageDisplayTest::versionIsReadOncePerConnection_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("text");
    QTest::newRow("LK-Band A") << int(teedesk::kModelBandA)
                               << QStringLiteral("ファームウェアバージョン 1.05\tBluetooth バージョン 2.01.003");
    QTest::newRow("LK-Band F") << int(teedesk::kModelBandF) << QStringLiteral("ファームウェアバージョン 1.05");
    QTest::newRow("LKR-Pin") << int(teedesk::kModelPin)
                             << QStringLiteral("ファームウェアバージョン 1.05\tBluetooth バージョン 2.01.003");
}

// The version is read when a connection starts, not on every timer tick. After unplugging, the
// text is cleared; plugging the same watch back in reads it again, making two Version requests in
// all.
void PageDisplayTest::versionIsReadOncePerConnection()
{
    QFETCH(int, model);
    QFETCH(QString, text);
    Plug(uint16_t(model));
    CTeeDeskDlg& dialog = Shown();
    QLabel* version = dialog.firmwarePage()->versionText();
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), text, kWaitMs);
    QTest::qWait(200); // ten ticks, which must not ask again
    QCOMPARE(CommandCount(teedesk::Command::Version), 1);

    m_watch->Unplug();
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), QString(), kWaitMs);
    QVERIFY(!dialog.firmwarePage()->versionShown());
    // Unplugging also returns the button to its disconnected pictures.
    QTRY_COMPARE_WITH_TIMEOUT(Page(kFirmwareTab)->buttonPictures(), Pair(kFirmwareTab, false), kWaitMs);

    // The same watch is plugged back in rather than through Plug(), so its request log keeps the
    // first Version request.
    QVERIFY(m_watch->Plug());
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), text, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Page(kFirmwareTab)->buttonPictures(), Pair(kFirmwareTab, true), kWaitMs);
    QCOMPARE(CommandCount(teedesk::Command::Version), 2);
}

// The last row answers the file dialog with nothing, as a cancel.
void PageDisplayTest::spaceOnTheFocusedButtonRunsTheOperationAndTheFocusComesBack_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("play data") << kPlayDataTab << false;
    QTest::newRow("course") << kCourseTab << false;
    QTest::newRow("firmware") << kFirmwareTab << false;
    QTest::newRow("firmware, dialog cancelled") << kFirmwareTab << true;
}

// The window must be active for keyboard focus. A Space on the focused button starts the
// operation; whether it completes or the dialog is cancelled, the button must end up focused and
// idle.
void PageDisplayTest::spaceOnTheFocusedButtonRunsTheOperationAndTheFocusComesBack()
{
    QFETCH(int, tab);
    QFETCH(bool, cancelled);
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(WaitConnected(tab));
    // Changing tabs focuses the page's button; the play data page is current at start, so
    // selecting it again would change nothing.
    if (tab != kPlayDataTab)
        ShowTab(tab);
    else
        dialog.page(tab)->setFocus(); // the page shown at start; a tab change does this
    QVERIFY(Page(tab)->button()->hasFocus());
    const QString input = MakeInput(tab, Input::Good, teedesk::kModelBandA);
    // The answer is scripted before the key so the file dialog returns it as soon as it is asked.
    m_fileDialogs.Answer(cancelled ? std::nullopt : std::optional<QString>(input));
    // The spy is attached before the key press so a fast finish is not missed.
    QSignalSpy finished(&dialog.runner(), &TransferRunner::transferFinished);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(m_fileDialogs.calls().size(), 1);
    if (!cancelled) {
        QVERIFY(SpinUntil([&] { return finished.count() == 1; }));
        QCOMPARE(dialog.progress()->text(), kCompleted);
    }
    // Disabling the button for the transfer passed the focus on; it is back for the next Space.
    QVERIFY(SpinUntil([&] { return Page(tab)->button()->hasFocus(); }));
    // Connected stays true since the watch is still plugged.
    ExpectIdle(tab, true);
}

QTEST_MAIN(PageDisplayTest)
#include "PageDisplayTest.moc"
