// Each operation page's whole operation against a simulated watch on a private bus, the
// cancelled dialog, the play data page's count before its dialog, and an import that stops short.

#include "PagesFixture.h"

#include "TransferRunner.h"
#include "pages/CDialog1.h"
#include "pages/CDialog2.h"
#include "pages/CDialog6.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

// The fixture's helpers drive each operation from the click to the bytes that arrive, with the
// file dialog and message boxes scripted.
class PageOperationTest : public PagesFixture {
    Q_OBJECT

private slots:
    void wholeOperation_data();
    void wholeOperation();
    void cancelledDialogLeavesThePageIdle_data();
    void cancelledDialogLeavesThePageIdle();
    void playDataClickEndsBeforeTheDialog_data();
    void playDataClickEndsBeforeTheDialog();
    void incompleteImportIsNotOfferedForViewing_data();
    void incompleteImportIsNotOfferedForViewing();
};

// The two course rows cover both course file versions MakeInput chooses between.
void PageOperationTest::wholeOperation_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("model");
    QTest::newRow("play data, LK-Band A") << kPlayDataTab << int(teedesk::kModelBandA);
    QTest::newRow("play data, LKR-Pin") << kPlayDataTab << int(teedesk::kModelPin);
    QTest::newRow("course, LK-Band A") << kCourseTab << int(teedesk::kModelBandA);
    QTest::newRow("course, LK-Band F") << kCourseTab << int(teedesk::kModelBandF);
    QTest::newRow("firmware, LK-Band A") << kFirmwareTab << int(teedesk::kModelBandA);
    QTest::newRow("firmware, LKR-Pin") << kFirmwareTab << int(teedesk::kModelPin);
}

// The click runs on a connected page with a good input file, and the test spins until the runner's
// transferFinished. It then checks how the file dialog was asked for, plus the play data page's
// import signal and its question. Finally it compares the bytes received with those Expected
// builds on its own from the same input.
void PageOperationTest::wholeOperation()
{
    QFETCH(int, tab);
    QFETCH(int, model);
    const auto modelIndex = uint16_t(model);
    Plug(modelIndex);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(tab));
    ShowTab(tab);
    const QString input = MakeInput(tab, Input::Good, modelIndex);
    m_fileDialogs.Answer(input);
    QSignalSpy finished(&dialog.runner(), &TransferRunner::transferFinished);
    QSignalSpy imports(dialog.playDataPage(), &CDialog6::importFinished);

    Page(tab)->button()->click();
    // Checked right after click() returns, before the event loop runs, so the working state must
    // be set at once.
    QCOMPARE(Page(tab)->buttonPictures(), std::pair(Page(tab)->pictures().working, 0));
    QVERIFY(!Page(tab)->button()->isEnabled());
    QVERIFY(SpinUntil([&] { return finished.count() == 1; }));

    QCOMPARE(m_fileDialogs.calls().size(), 1);
    const ScriptedFileDialogs::Call& call = m_fileDialogs.calls().first();
    QCOMPARE(call.owner, static_cast<QWidget*>(Page(tab)));
    if (tab == kPlayDataTab) {
        QVERIFY(call.save);
        // The preset name must be eight digits, an underscore, six digits and .csv.
        QVERIFY2(QRegularExpression("^\\d{8}_\\d{6}\\.csv$").match(call.titleOrPreset).hasMatch(),
                 qPrintable(call.titleOrPreset));
        QCOMPARE(call.filters, CDialog6::Filters());
        // importFinished carries the path and a success flag.
        QCOMPARE(imports.count(), 1);
        QCOMPARE(imports.first().at(0).toString(), input);
        QCOMPARE(imports.first().at(1).toBool(), true);
        QCOMPARE(dialog.playDataPage()->csvPath(), input);
        // 3 is Plug's default number of sessions.
        QCOMPARE(dialog.playDataPage()->sessionCount(), 3u);
        // The rounds just written are offered for viewing, with the empty caption; No here.
        QCOMPARE(m_messages.questions().size(), 1);
        QCOMPARE(m_messages.questions().first().text, QStringLiteral("取り込んだプレーデータを表示しますか？"));
        QCOMPARE(m_messages.questions().first().caption, QStringLiteral(" "));
    } else {
        QVERIFY(!call.save);
        QCOMPARE(call.titleOrPreset, QStringLiteral("開く"));
        // Each page's filters must equal its class's static Filters().
        QCOMPARE(call.filters, tab == kCourseTab ? CDialog2::Filters() : CDialog1::Filters());
        QCOMPARE(imports.count(), 0);
    }

    QVERIFY(m_messages.messages().isEmpty());
    QCOMPARE(dialog.progress()->GetPos(), 100);
    QCOMPARE(dialog.progress()->text(), kCompleted);
    // Three sessions, as Plug generated; an empty result means the rebuild itself failed, so it is
    // rejected before comparing.
    const QByteArray expected = Expected(tab, input, modelIndex, 3);
    QVERIFY(!expected.isEmpty());
    // Not QCOMPARE: it would turn megabytes into text first.
    const QByteArray received = Received(tab, input);
    // The message carries both sizes, which is usually enough to tell a short transfer from
    // altered bytes.
    QVERIFY2(received == expected, qPrintable(QString("%1 bytes, %2 expected").arg(received.size()).arg(expected.size())));
    ExpectIdle(tab, true);
}

void PageOperationTest::cancelledDialogLeavesThePageIdle_data()
{
    OperationPageRows();
}

// A cancelled dialog must leave the page idle and connected, with no transfer started, no message
// and no progress text.
void PageOperationTest::cancelledDialogLeavesThePageIdle()
{
    QFETCH(int, tab);
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(tab));
    ShowTab(tab);
    // Requests from connecting are dropped; later Version reads may still arrive, as the loop
    // below allows.
    m_watch->ClearRequests();
    m_fileDialogs.Answer(std::nullopt);

    Page(tab)->button()->click();
    QCOMPARE(m_fileDialogs.calls().size(), 1);
    ExpectIdle(tab, true);
    QVERIFY(dialog.runner().running() == false);
    QVERIFY(m_messages.messages().isEmpty());
    QCOMPARE(dialog.progress()->text(), QString());
    QTest::qWait(50);
    // The play data page has asked for the count, nothing more.
    for (const auto& request : m_watch->requests())
        QVERIFY(request.command == teedesk::Command::Version || request.command == teedesk::Command::SessionCount);
}

// Zero sessions ends at 100 with the no-data text; an unusable count answer leaves position 0 and
// no text.
void PageOperationTest::playDataClickEndsBeforeTheDialog_data()
{
    QTest::addColumn<int>("sessions");
    QTest::addColumn<bool>("countFails");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("no sessions") << 0 << false << 100 << QStringLiteral("プレーデータがありません。");
    QTest::newRow("count not answered") << 3 << true << 0 << QString();
}

// In both rows the click ends after one SessionCount request, before any file dialog or Session
// request.
void PageOperationTest::playDataClickEndsBeforeTheDialog()
{
    QFETCH(int, sessions);
    QFETCH(bool, countFails);
    QFETCH(int, position);
    QFETCH(QString, text);
    Plug(teedesk::kModelBandA, sessions);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(kPlayDataTab));
    // The fault is set only after connecting, so the connection and its version read succeed and
    // only later replies come back with the wrong command echo.
    if (countFails) {
        sim::Faults faults;
        faults.wrongCommandEcho = true;
        m_watch->SetFaults(faults);
    }
    // Scripted only to show it is never used.
    m_fileDialogs.Answer(m_folder->path() + "/play.csv");

    Page(kPlayDataTab)->button()->click();
    QVERIFY(m_fileDialogs.calls().isEmpty());
    QVERIFY(!dialog.runner().running());
    ExpectIdle(kPlayDataTab, true);
    QCOMPARE(dialog.progress()->GetPos(), position);
    QCOMPARE(dialog.progress()->text(), text);
    QVERIFY(m_messages.messages().isEmpty());
    QCOMPARE(CommandCount(teedesk::Command::SessionCount), 1);
    QCOMPARE(CommandCount(teedesk::Command::Session), 0);
}

// The first row's CRC faults stop the sessions from all being read.
void PageOperationTest::incompleteImportIsNotOfferedForViewing_data()
{
    QTest::addColumn<sim::Faults>("faults");
    QTest::addColumn<QString>("path"); // empty: a file in the test's folder
    sim::Faults blockFails;
    blockFails.badCrcOnBlock = 1;
    blockFails.badCrcAlways = true;
    QTest::newRow("sessions left out") << blockFails << QString();
    // A device that refuses every write: Linux's.
    if (QFileInfo::exists(QStringLiteral("/dev/full")))
        QTest::newRow("file cannot be written") << sim::Faults{} << QStringLiteral("/dev/full");
}

// A failed import must report false through importFinished and must not offer the rounds for
// viewing, even with every question answered yes. An existing path such as /dev/full draws just
// the question about replacing it.
void PageOperationTest::incompleteImportIsNotOfferedForViewing()
{
    QFETCH(sim::Faults, faults);
    QFETCH(QString, path);
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(kPlayDataTab));
    // A path from the row is an existing file; otherwise a fresh CSV path in the test's folder is
    // used.
    const bool existing = !path.isEmpty();
    if (!existing)
        path = MakeInput(kPlayDataTab, Input::Good, teedesk::kModelBandA);
    m_fileDialogs.Answer(path);
    m_messages.answers = {true}; // replacing /dev/full is what the user asked for
    m_messages.answer = true;    // and the rounds would be looked at, were they offered
    m_watch->SetFaults(faults);
    QSignalSpy imports(dialog.playDataPage(), &CDialog6::importFinished);

    Page(kPlayDataTab)->button()->click();
    QVERIFY(SpinUntil([&] { return imports.count() == 1; }));

    QCOMPARE(imports.first().at(1).toBool(), false);
    // Only the question about the existing file, no offer of the rounds.
    QCOMPARE(m_messages.questions().size(), existing ? 1 : 0);
    for (const RecordedMessageBoxes::Message& question : m_messages.questions())
        QVERIFY(!question.text.contains(QStringLiteral("表示しますか")));
    // No round viewer came up.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY(!window->isVisible() || window == m_dialog.get());
    ExpectIdle(kPlayDataTab, true);
}

QTEST_MAIN(PageOperationTest)
#include "PageOperationTest.moc"
