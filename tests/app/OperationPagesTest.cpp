// The operation pages against a simulated watch on a private bus: the connection check of the
// button, each page's whole operation, the transfer lock on every way out, the button that
// follows the connection also during a transfer, the firmware version line, and the window
// going while a worker runs.

#include "CButtonST.h"
#include "CTabBar.h"
#include "CTabCtrl.h"
#include "CTeeDeskDlg.h"
#include "CTextProgressCtrl.h"
#include "ConnectionState.h"
#include "CourseMaker.h"
#include "CourseWriter.h"
#include "CsvFile.h"
#include "CsvSections.h"
#include "CsvWriter.h"
#include "DeviceLink.h"
#include "DialogUnits.h"
#include "FirmwareMaker.h"
#include "RecordedMessageBoxes.h"
#include "ScriptedFileDialogs.h"
#include "SimulatedWatch.h"
#include "SystemFileDialogs.h"
#include "TransferRunner.h"
#include "VhidBackend.h"
#include "WindowTransferHost.h"
#include "pages/CDialog1.h"
#include "pages/CDialog2.h"
#include "pages/CDialog6.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <optional>

using teedesk::MessageIcon;
namespace sim = teedesk::sim;

namespace {

// Tab indices as used by ShowTab and Page; the data rows pass them as plain ints.
constexpr int kPlayDataTab = 0;
constexpr int kCourseTab = 1;
constexpr int kFirmwareTab = 2;

// Generous: the sanitizers slow everything down many times.
constexpr int kWaitMs = 30000;
// The page timer's period in most tests, short so that a page notices a connection quickly.
// clickWhileNotConnectedShowsTheMessageAndSendsNothing passes an hour instead so the timer never
// looks.
constexpr std::chrono::milliseconds kShortPeriod{20};

// The progress text after a finished transfer. kNotCompleted, taken from the application's own
// constant, is the text after a transfer that ran to its end but left data out.
const QString kCompleted = QStringLiteral("完了しました。");
const QString kNotCompleted = QString::fromUtf8(teedesk::kTextNotCompleted);

// Selects how MakeInput prepares the path the scripted file dialog returns for a case.
enum class Input {
    Good,       // a file that suits the watch; for play data a CSV path that can be written
    Missing,    // a file that does not exist, in an existing folder
    WrongModel, // a file for another model family
    Unwritable, // a CSV path that cannot be created: a folder of that name
};

// A message box expected by a data row of lockIsHeldDuringATransferAndReleasedOnEveryPath; the
// row's empty optional means that no box may appear.
struct Message {
    QString text;
    QString caption;
    MessageIcon icon;
};

// Runs this thread's event loop until `done` (or the time limit). QTest::qWaitFor sleeps
// between its looks, which would cost every call a worker makes into this thread 10 ms.
bool SpinUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs)
{
    // A 1 ms timer checks `done` and the clock on each tick and quits the nested loop on either
    // one. The loop is entered only if `done` is still false at the start. `done` is read once
    // more at the end, so a timeout returns false unless the condition came true on the last tick.
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    look.start(1);
    if (!done())
        loop.exec();
    return done();
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty expectation.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY or QCOMPARE here returns only from this helper. The calling test goes on, and
// its own checks on the file then fail.
void WriteAll(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
}

QByteArray Bytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

// Registers the types that data rows carry, so that QTest::addColumn and QFETCH can store and
// return them.
Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(sim::Faults)
Q_DECLARE_METATYPE(std::optional<Message>)

class OperationPagesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pagesKeepTheirLayoutAndTexts_data();
    void pagesKeepTheirLayoutAndTexts();
    void clickWhileNotConnectedShowsTheMessageAndSendsNothing_data();
    void clickWhileNotConnectedShowsTheMessageAndSendsNothing();
    void wholeOperation_data();
    void wholeOperation();
    void cancelledDialogLeavesThePageIdle_data();
    void cancelledDialogLeavesThePageIdle();
    void lockIsHeldDuringATransferAndReleasedOnEveryPath_data();
    void lockIsHeldDuringATransferAndReleasedOnEveryPath();
    void removalMidTransferShowsDeviceRemoved_data();
    void removalMidTransferShowsDeviceRemoved();
    void playDataClickEndsBeforeTheDialog_data();
    void playDataClickEndsBeforeTheDialog();
    void versionIsReadOncePerConnection_data();
    void versionIsReadOncePerConnection();
    void versionQueryWaitsWhileATransferHoldsTheLink();
    void windowGoingDuringATransferWaitsForTheWorker();
    void systemDialogsGetEachPatternApart();
    void missingFolderIsRefusedInTheDialogStep_data();
    void missingFolderIsRefusedInTheDialogStep();
    void existingCsvFileIsReplacedOnlyWhenTheUserSaysSo_data();
    void existingCsvFileIsReplacedOnlyWhenTheUserSaysSo();
    void systemSaveDialogLeavesTheQuestionToThePage();
    void systemDialogsStartWhereTheUserLastWas();
    void spaceOnTheFocusedButtonRunsTheOperationAndTheFocusComesBack_data();
    void spaceOnTheFocusedButtonRunsTheOperationAndTheFocusComesBack();
    void incompleteImportIsNotOfferedForViewing_data();
    void incompleteImportIsNotOfferedForViewing();

private:
    // Temporary folder that serves as the private bus: the backend and the simulated watch both
    // work on paths inside it.
    std::unique_ptr<QTemporaryDir> m_bus;
    // Folder for the inputs a test prepares and the CSV files a page writes; it is deleted in
    // cleanup.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<teedesk::VhidBackend> m_backend;
    std::unique_ptr<sim::SimulatedWatch> m_watch;
    std::unique_ptr<CTeeDeskDlg> m_dialog;
    // Answers queued with Answer are handed out one per dialog the page asks for, and calls()
    // records each request with its owner, title or preset, and filters.
    ScriptedFileDialogs m_fileDialogs;
    // Records every message box and question. `whileShown` runs while a box is up, `answers`
    // answers questions in order, and `answer` is read in incompleteImportIsNotOfferedForViewing.
    RecordedMessageBoxes m_messages;
    // The options of the watch last plugged, kept so that Expected writes the same sessions the
    // watch was given.
    sim::WatchOptions m_options;

    // Replaces any earlier watch with a new one of the given model on the bus file and plugs it.
    // The sessions always come from the same GenerateSessions arguments for a model. With sessions
    // at 0 or below the watch has none, which playDataClickEndsBeforeTheDialog uses for its empty
    // case.
    void Plug(uint16_t modelIndex, int sessions = 3, std::chrono::milliseconds replyDelay = {})
    {
        m_options = {};
        m_options.modelIndex = modelIndex;
        m_options.replyDelay = replyDelay;
        if (sessions > 0)
            m_options.sessions = sim::GenerateSessions(20160512, sessions, modelIndex);
        m_watch = std::make_unique<sim::SimulatedWatch>((m_bus->path() + "/watch.hid").toStdString(), m_options);
        QVERIFY(m_watch->Plug());
    }

    // Builds a fresh main window on the backend and sends its file dialogs and message boxes to
    // the scripted and recording members. It uses qFatal rather than QVERIFY because it returns a
    // reference, and a failed check here could not stop the calling test.
    CTeeDeskDlg& Shown(std::chrono::milliseconds period = kShortPeriod)
    {
        m_dialog = std::make_unique<CTeeDeskDlg>(*m_backend);
        m_dialog->SetDialogs(&m_fileDialogs, &m_messages);
        m_dialog->SetPageTimerPeriod(period);
        m_dialog->show();
        if (!QTest::qWaitForWindowExposed(m_dialog.get()))
            qFatal("main window not shown");
        return *m_dialog;
    }

    // The static_cast relies on each page of the tab control being a TransferPage.
    TransferPage* Page(int tab) const { return static_cast<TransferPage*>(m_dialog->page(tab)); }

    // The watch found and seen by the page.
    bool WaitConnected(int tab) const
    {
        // Both must hold: the global flag is set when the watch is found, while the page updates
        // its own view only when its timer next looks, so either can lag the other.
        return QTest::qWaitFor([&] { return g_bDeviceConnected == 1 && Page(tab)->connected(); }, kWaitMs);
    }

    // Selecting the tab through its bar is how a user changes pages; the control's own reaction to
    // the change comes with it.
    void ShowTab(int tab) { m_dialog->tabCtrl()->tabBar()->setCurrentIndex(tab); }

    // The (hover, rest) picture pair the page's button shows when idle. A working or message state
    // shows other pairs, for example (working, 0).
    std::pair<int, int> Pair(int tab, bool connected) const
    {
        const ButtonPictures& p = Page(tab)->pictures();
        return connected ? std::pair{p.connectedHover, p.connectedRest}
                         : std::pair{p.disconnectedHover, p.disconnectedRest};
    }

    // The file the page is given (firmware, course) or asked to write (play data).
    QString MakeInput(int tab, Input input, uint16_t modelIndex) const;
    // What the watch or the CSV file should hold after a whole operation.
    QByteArray Expected(int tab, const QString& input, uint16_t modelIndex, int sessionsWritten) const;
    // For firmware and course, what the simulated watch recorded; for play data, the CSV file the
    // page wrote at `input`.
    QByteArray Received(int tab, const QString& input) const;
    // Counts the requests in the watch's log with this command; each match adds the bool as 0 or
    // 1.
    int CommandCount(uint8_t command) const;
    // True once any command from Firmware through Session is in the log. This relies on those
    // commands being numbered as one range, with Version and SessionCount outside it.
    bool TransferCommandsSent() const;

    // The state every operation must return to, whether it completed, failed or was cancelled: no
    // lock, exit and close allowed, tab changes free, the button usable and showing the idle pair
    // for `connected`.
    void ExpectIdle(int tab, bool connected)
    {
        QCOMPARE(g_bTransferBusy.load(), 0);
        QVERIFY(m_dialog->exitButton()->isEnabled());
        QVERIFY(m_dialog->closeEnabled());
        QVERIFY(!m_dialog->tabCtrl()->selectionChanging());
        QVERIFY(Page(tab)->button()->isEnabled());
        QCOMPARE(Page(tab)->buttonPictures(), Pair(tab, connected));
    }

    // The state while a worker holds the link. Besides the flags, an attempt to close is refused
    // and the window stays visible.
    void ExpectLocked()
    {
        QCOMPARE(g_bTransferBusy.load(), 1);
        QVERIFY(!m_dialog->exitButton()->isEnabled());
        QVERIFY(!m_dialog->closeEnabled());
        QVERIFY(m_dialog->tabCtrl()->selectionChanging());
        QVERIFY(!m_dialog->close());
        QVERIFY(m_dialog->isVisible());
    }
};

// `whileShown` is cleared here because an earlier test's hook captured that test's locals by
// reference and must not run again. The file dialogs are replaced so that no unused answers or
// recorded calls carry over.
void OperationPagesTest::init()
{
    m_bus = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/teedesk-pages-XXXXXX");
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_bus->isValid() && m_folder->isValid());
    m_backend = std::make_unique<teedesk::VhidBackend>(m_bus->path().toStdString());
    m_fileDialogs = ScriptedFileDialogs();
    m_messages.Clear();
    m_messages.whileShown = nullptr;
}

// The window goes first, because destroying it waits for any worker, and it uses the watch and the
// backend. The watch and the backend follow, then their folders. The lock is reset by hand because
// versionQueryWaitsWhileATransferHoldsTheLink sets it directly, and a failed test may leave it
// held.
void OperationPagesTest::cleanup()
{
    m_dialog.reset();
    m_watch.reset();
    m_backend.reset();
    m_bus.reset();
    m_folder.reset();
    g_bTransferBusy = 0;
}

// Missing gives a path that is never created. Unwritable creates a folder named like the CSV file,
// so the page cannot create a file there. Good and WrongModel build a real file for firmware and
// course; for play data both give play.csv.
QString OperationPagesTest::MakeInput(int tab, Input input, uint16_t modelIndex) const
{
    const QString folder = m_folder->path();
    if (input == Input::Missing)
        return folder + "/missing.bin";
    if (input == Input::Unwritable) {
        QDir(folder).mkdir("taken.csv");
        return folder + "/taken.csv";
    }
    const bool other = input == Input::WrongModel;
    if (tab == kFirmwareTab) {
        teedesk::tools::FirmwareRecipe recipe;
        // The other model for a firmware file: Band F when the watch is Band A, otherwise Band A.
        // For example, a Pin watch with WrongModel gets a Band A firmware.
        const uint16_t otherModel = modelIndex == teedesk::kModelBandA ? teedesk::kModelBandF : teedesk::kModelBandA;
        recipe.modelIndex = other ? otherModel : modelIndex;
        recipe.bodySize = 3000;
        const teedesk::tools::MadeFirmware made = teedesk::tools::MakeFirmware(recipe);
        // The fatal stop covers a recipe the maker refuses, since every later step needs this
        // file.
        if (!made.error.empty())
            qFatal("firmware: %s", made.error.c_str());
        const QString path = folder + "/firmware.bin";
        WriteAll(path, made.bytes);
        return path;
    }
    if (tab == kCourseTab) {
        // Version 4 files are for the LK-Band A, version 2 files for the others.
        const bool bandA = (modelIndex == teedesk::kModelBandA) != other;
        std::ifstream in(std::string(COURSE_FIXTURES) + (bandA ? "/banda-v4.json" : "/kanto-v2.json"));
        const auto description = teedesk::tools::ParseCourseDescription(nlohmann::json::parse(in));
        const QString path = folder + "/course.dat";
        WriteAll(path, teedesk::tools::MakeCourseFile(description));
        return path;
    }
    return folder + "/play.csv";
}

// Builds the bytes a whole operation should leave, using the same routines as the application. Any
// failure returns an empty array, and callers reject that with an isEmpty check before comparing.
QByteArray OperationPagesTest::Expected(int tab, const QString& input, uint16_t modelIndex, int sessionsWritten) const
{
    if (tab == kFirmwareTab)
        return ReadAll(input);
    if (tab == kCourseTab) {
        teedesk::CourseImage image;
        // A course file the model cannot take is not Ready, so Expected returns empty for it.
        if (teedesk::PrepareCourseImage(input.toStdString(), modelIndex, image) != teedesk::CoursePrepareStatus::Ready)
            return {};
        return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    }
    // What convert-session writes for the same sessions.
    const QString path = m_folder->path() + "/expected.csv";
    auto output = teedesk::CsvFile::Create(path.toStdString());
    if (!output)
        return {};
    {
        teedesk::CsvWriter file(*output, modelIndex);
        bool written = file.ready() && teedesk::WriteFileStart(file);
        for (int k = 0; k < sessionsWritten && written; ++k)
            written = teedesk::WriteSession(file, uint32_t(k), m_options.sessions[size_t(k)]);
        if (!output->Close() || !written)
            return {};
    }
    return ReadAll(path);
}

QByteArray OperationPagesTest::Received(int tab, const QString& input) const
{
    if (tab == kFirmwareTab)
        return Bytes(m_watch->ReceivedFirmware());
    if (tab == kCourseTab)
        return Bytes(m_watch->ReceivedCourse());
    return ReadAll(input);
}

int OperationPagesTest::CommandCount(uint8_t command) const
{
    int count = 0;
    for (const auto& request : m_watch->requests())
        count += request.command == command;
    return count;
}

bool OperationPagesTest::TransferCommandsSent() const
{
    for (const auto& request : m_watch->requests())
        if (request.command >= teedesk::Command::Firmware && request.command <= teedesk::Command::Session)
            return true;
    return false;
}

// ------------------------------------------------------------------------------------------

void OperationPagesTest::pagesKeepTheirLayoutAndTexts_data()
{
    // The expected description texts are compared in full, together with each page's timer id.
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

// Checks the fixed pixel geometry of each page against the same rectangles for all three tabs. On
// the firmware page, the version line must have the size and left edge of its dialog-unit
// rectangle and sit above the button, but its top is not fixed.
void OperationPagesTest::pagesKeepTheirLayoutAndTexts()
{
    QFETCH(int, tab);
    QFETCH(QString, text);
    QFETCH(int, timerId);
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
    if (tab == kFirmwareTab) {
        // Empty, because no watch has been plugged in this test.
        QLabel* version = dialog.firmwarePage()->versionText();
        // The template's size and left edge, above the button.
        const QRect line = DialogUnitsToPixels(8, 14, 312, 11);
        QCOMPARE(version->geometry().size(), line.size());
        QCOMPARE(version->geometry().left(), line.left());
        QVERIFY(version->geometry().bottom() < page->button()->geometry().top());
        QCOMPARE(version->font(), dialog.uiFont());
        QCOMPARE(version->text(), QString());
    }
}

// One row per tab. The cancel and removal tests reuse this list.
void OperationPagesTest::clickWhileNotConnectedShowsTheMessageAndSendsNothing_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("play data") << kPlayDataTab;
    QTest::newRow("course") << kCourseTab;
    QTest::newRow("firmware") << kFirmwareTab;
}

// Plugs a watch but keeps the page from seeing it, so the click must go by the page's own view,
// not the global flag, and refuse.
void OperationPagesTest::clickWhileNotConnectedShowsTheMessageAndSendsNothing()
{
    QFETCH(int, tab);
    Plug(teedesk::kModelBandA);
    // The watcher finds the watch, but the page's timer has not looked yet.
    CTeeDeskDlg& dialog = Shown(std::chrono::hours(1));
    QVERIFY(QTest::qWaitFor([] { return g_bDeviceConnected == 1; }, kWaitMs));
    ShowTab(tab);
    m_watch->ClearRequests();
    // A position and text from before, so that the check can show the refused click set the bar
    // back to 0 and blank.
    dialog.progress()->SetPos(42);
    dialog.progress()->setText(QStringLiteral("earlier"));

    std::pair<int, int> whileShown;
    // Records the button pictures while the message is up. The page must show its notConnected
    // picture with 0 as the rest picture, and go back to the disconnected idle pair afterwards.
    m_messages.whileShown = [&](const RecordedMessageBoxes::Message&) { whileShown = Page(tab)->buttonPictures(); };
    Page(tab)->button()->click();

    QCOMPARE(m_messages.messages().size(), 1);
    const RecordedMessageBoxes::Message& message = m_messages.messages().first();
    QCOMPARE(message.text, QStringLiteral("端末とUSBの接続を確認してください"));
    QCOMPARE(message.caption, QStringLiteral(" "));
    QCOMPARE(message.icon, MessageIcon::None);
    QCOMPARE(message.owner, static_cast<QWidget*>(Page(tab)));
    QCOMPARE(whileShown, std::pair(Page(tab)->pictures().notConnected, 0));
    QCOMPARE(Page(tab)->buttonPictures(), Pair(tab, false));

    QCOMPARE(dialog.progress()->GetPos(), 0);
    QCOMPARE(dialog.progress()->text(), QString());
    QVERIFY(m_fileDialogs.calls().isEmpty());
    ExpectIdle(tab, false);
    // The wait gives any command a chance to reach the watch's log before TransferCommandsSent
    // looks.
    QTest::qWait(50); // anything sent would show in the log by now
    QVERIFY(!TransferCommandsSent());
}

// Two models per page, so that a model-dependent path such as the course file version or the CSV
// layout is covered for more than one model.
void OperationPagesTest::wholeOperation_data()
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

// The scripted dialog answers synchronously, so when click() returns the transfer has started: the
// button shows (working, 0) and is disabled. SpinUntil, not qWaitFor, lets the worker's calls into
// this thread run at once while it waits.
void OperationPagesTest::wholeOperation()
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
    QCOMPARE(Page(tab)->buttonPictures(), std::pair(Page(tab)->pictures().working, 0));
    QVERIFY(!Page(tab)->button()->isEnabled());
    QVERIFY(SpinUntil([&] { return finished.count() == 1; }));

    QCOMPARE(m_fileDialogs.calls().size(), 1);
    const ScriptedFileDialogs::Call& call = m_fileDialogs.calls().first();
    QCOMPARE(call.owner, static_cast<QWidget*>(Page(tab)));
    if (tab == kPlayDataTab) {
        QVERIFY(call.save);
        // The save preset must look like a date and time stamp: eight digits, an underscore, six
        // digits and .csv.
        QVERIFY2(QRegularExpression("^\\d{8}_\\d{6}\\.csv$").match(call.titleOrPreset).hasMatch(),
                 qPrintable(call.titleOrPreset));
        QCOMPARE(call.filters, CDialog6::Filters());
        QCOMPARE(imports.count(), 1);
        // importFinished carries the path written and whether the import was complete; the page
        // then knows three sessions, as Plug gives by default.
        QCOMPARE(imports.first().at(0).toString(), input);
        QCOMPARE(imports.first().at(1).toBool(), true);
        QCOMPARE(dialog.playDataPage()->csvPath(), input);
        QCOMPARE(dialog.playDataPage()->sessionCount(), 3u);
        // The rounds just written are offered for viewing, with the empty caption; No here.
        QCOMPARE(m_messages.questions().size(), 1);
        QCOMPARE(m_messages.questions().first().text, QStringLiteral("取り込んだプレーデータを表示しますか？"));
        QCOMPARE(m_messages.questions().first().caption, QStringLiteral(" "));
    } else {
        QVERIFY(!call.save);
        QCOMPARE(call.titleOrPreset, QStringLiteral("開く"));
        // The open dialog's title and filters must be the page's own, CDialog2 for courses and
        // CDialog1 for firmware.
        QCOMPARE(call.filters, tab == kCourseTab ? CDialog2::Filters() : CDialog1::Filters());
        QCOMPARE(imports.count(), 0);
    }

    QVERIFY(m_messages.messages().isEmpty());
    QCOMPARE(dialog.progress()->GetPos(), 100);
    QCOMPARE(dialog.progress()->text(), kCompleted);
    // Three sessions, as Plug gives by default; for firmware and course the count is not used.
    const QByteArray expected = Expected(tab, input, modelIndex, 3);
    QVERIFY(!expected.isEmpty());
    // Not QCOMPARE: it would turn megabytes into text first.
    const QByteArray received = Received(tab, input);
    QVERIFY2(received == expected, qPrintable(QString("%1 bytes, %2 expected").arg(received.size()).arg(expected.size())));
    ExpectIdle(tab, true);
}

// One row per tab, as in the not-connected test.
void OperationPagesTest::cancelledDialogLeavesThePageIdle_data()
{
    clickWhileNotConnectedShowsTheMessageAndSendsNothing_data();
}

// The scripted dialog returns no file, as a cancel does. The log is cleared first, so only what
// the click causes is checked.
void OperationPagesTest::cancelledDialogLeavesThePageIdle()
{
    QFETCH(int, tab);
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(tab));
    ShowTab(tab);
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

// Each row gives a page, its input, the watch's faults, the message box expected if any, the
// progress text at the end, and the `completed` value transferFinished must carry.
void OperationPagesTest::lockIsHeldDuringATransferAndReleasedOnEveryPath_data()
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
    const std::optional<Message> silent;
    const MessageIcon error = MessageIcon::Error;

    // Rows with an input error expect the page's message and a blank bar. Rows whose opening
    // exchange fails expect neither a message nor a text.
    QTest::newRow("firmware written") << kFirmwareTab << Input::Good << none << silent << kCompleted << true;
    QTest::newRow("firmware file missing") << kFirmwareTab << Input::Missing << none
                                           << std::optional<Message>({"Failed to Open firmware file", "Error", error})
                                           << QString() << false;
    QTest::newRow("firmware for another model")
        << kFirmwareTab << Input::WrongModel << none
        << std::optional<Message>({"Incorrect firmwarefile!", "Open File", error}) << QString() << false;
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

// Every row must show the lock held from the click until transferFinished. No progress position
// may be set and no message shown while the lock is off, and the idle state must return
// afterwards.
void OperationPagesTest::lockIsHeldDuringATransferAndReleasedOnEveryPath()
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
    // Counts each box as shown while the lock was held or not. An error box must come before the
    // lock is released, so the unlocked count must stay 0.
    m_messages.whileShown = [&](const RecordedMessageBoxes::Message&) {
        (g_bTransferBusy == 1 && !dialog.exitButton()->isEnabled() && !dialog.closeEnabled() ? lockedWhileShown
                                                                                               : unlockedWhileShown)++;
    };
    int unlockedProgress = 0;
    // Each position the runner sets while any part of the lock is off adds one; the test expects
    // none.
    connect(&dialog.runner(), &TransferRunner::progressSet, this, [&] {
        unlockedProgress += g_bTransferBusy != 1 || dialog.exitButton()->isEnabled() || dialog.closeEnabled();
    });

    // None of the faults touches the play data page's count, which comes before the dialog.
    m_watch->SetFaults(faults);

    Page(tab)->button()->click();
    ExpectLocked();
    // The page refuses a second start while the lock is held.
    bool secondRan = false;
    // A second start on the same page with a trivial task. Start must refuse it while the first
    // holds the lock, and its work lambda must never run.
    const TransferRunner::Page second{*Page(tab), [] { return true; }, [] {}};
    QVERIFY(!dialog.runner().Start(dialog.link(), second, [&](WindowTransferHost&) {
        secondRan = true;
        return teedesk::TransferResult{};
    }));
    // The refused start must leave the first transfer to finish on its own.
    QVERIFY(SpinUntil([&] { return finished.count() == 1; }));
    QVERIFY(!secondRan);
    QCOMPARE(finished.first().at(0).toBool(), completed);

    ExpectIdle(tab, true);
    QCOMPARE(unlockedProgress, 0);
    QCOMPARE(unlockedWhileShown, 0);
    QCOMPARE(dialog.progress()->text(), progressText);
    // When a message is expected there must be exactly one, owned by the page, and shown while the
    // lock was held.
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

// One row per tab, as in the not-connected test.
void OperationPagesTest::removalMidTransferShowsDeviceRemoved_data()
{
    clickWhileNotConnectedShowsTheMessageAndSendsNothing_data();
}

// Unplugs the watch after block 2 and checks that the page shows the watch gone while the worker
// still holds the lock. The 2 ms reply delay slows the exchanges so the unplug lands during the
// transfer.
void OperationPagesTest::removalMidTransferShowsDeviceRemoved()
{
    QFETCH(int, tab);
    Plug(teedesk::kModelBandA, 3, std::chrono::milliseconds(2));
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(tab));
    ShowTab(tab);
    const QString input = MakeInput(tab, Input::Good, teedesk::kModelBandA);
    m_fileDialogs.Answer(input);
    sim::Faults faults;
    faults.unplugAfterBlock = 2;
    m_watch->SetFaults(faults); // block exchanges only: the play data page's count is answered

    // The position after block 2: the third one set, or the fourth on the play data page,
    // which first sets 0 for the session. The worker waits for this call meanwhile.
    const int afterBlock2 = tab == kPlayDataTab ? 3 : 2;
    int calls = 0;
    bool sawDisconnectedPair = false, stillLocked = false;
    connect(&dialog.runner(), &TransferRunner::progressSet, this, [&] {
        if (calls++ != afterBlock2)
            return;
        // Waits inside the progress handler. The button must switch to the disconnected pair while
        // the lock is still held.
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
        // With every session lost, the CSV file holds only what Expected writes for 0 sessions,
        // the file start.
        QCOMPARE(ReadAll(input), Expected(tab, input, teedesk::kModelBandA, 0));
    } else {
        QCOMPARE(dialog.progress()->text(), QString());
        QVERIFY(Received(tab, input).isEmpty());
    }
}

// Two ways the play data click stops after the count and before the dialog: a watch with no
// sessions, which sets the bar to 100 with its text, and a count that gets no usable reply, which
// leaves the bar at 0 and blank.
void OperationPagesTest::playDataClickEndsBeforeTheDialog_data()
{
    QTest::addColumn<int>("sessions");
    QTest::addColumn<bool>("countFails");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("no sessions") << 0 << false << 100 << QStringLiteral("プレーデータがありません。");
    QTest::newRow("count not answered") << 3 << true << 0 << QString();
}

// The echo faults come after the connection is seen, so only the count on the click meets them.
// The file dialog is scripted but must never be asked for.
void OperationPagesTest::playDataClickEndsBeforeTheDialog()
{
    QFETCH(int, sessions);
    QFETCH(bool, countFails);
    QFETCH(int, position);
    QFETCH(QString, text);
    Plug(teedesk::kModelBandA, sessions);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(kPlayDataTab));
    if (countFails) {
        sim::Faults faults;
        faults.wrongCommandEcho = true;
        m_watch->SetFaults(faults);
    }
    m_fileDialogs.Answer(m_folder->path() + "/play.csv");

    Page(kPlayDataTab)->button()->click();
    QVERIFY(m_fileDialogs.calls().isEmpty());
    QVERIFY(!dialog.runner().running());
    ExpectIdle(kPlayDataTab, true);
    QCOMPARE(dialog.progress()->GetPos(), position);
    QCOMPARE(dialog.progress()->text(), text);
    QVERIFY(m_messages.messages().isEmpty());
    // The count is asked exactly once, and no session is read.
    QCOMPARE(CommandCount(teedesk::Command::SessionCount), 1);
    QCOMPARE(CommandCount(teedesk::Command::Session), 0);
}

// The expected version lines per model; the LK-Band F line lacks the second, tab-separated part
// the other two models show.
void OperationPagesTest::versionIsReadOncePerConnection_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("text");
    QTest::newRow("LK-Band A") << int(teedesk::kModelBandA)
                               << QStringLiteral("ファームウェアバージョン 1.05\tBluetooth バージョン 2.01.003");
    QTest::newRow("LK-Band F") << int(teedesk::kModelBandF) << QStringLiteral("ファームウェアバージョン 1.05");
    QTest::newRow("LKR-Pin") << int(teedesk::kModelPin)
                             << QStringLiteral("ファームウェアバージョン 1.05\tBluetooth バージョン 2.01.003");
}

// The version is asked once per connection: not again on later timer ticks, cleared on unplug, and
// asked once more after the watch is plugged back.
void OperationPagesTest::versionIsReadOncePerConnection()
{
    QFETCH(int, model);
    QFETCH(QString, text);
    Plug(uint16_t(model));
    CTeeDeskDlg& dialog = Shown();
    QLabel* version = dialog.firmwarePage()->versionText();
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), text, kWaitMs);
    // 200 ms at the 20 ms timer period is 200 / 20 = 10 ticks, none of which may send another
    // Version.
    QTest::qWait(200); // ten ticks, which must not ask again
    QCOMPARE(CommandCount(teedesk::Command::Version), 1);

    m_watch->Unplug();
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), QString(), kWaitMs);
    QVERIFY(!dialog.firmwarePage()->versionShown());
    QTRY_COMPARE_WITH_TIMEOUT(Page(kFirmwareTab)->buttonPictures(), Pair(kFirmwareTab, false), kWaitMs);

    QVERIFY(m_watch->Plug());
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), text, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Page(kFirmwareTab)->buttonPictures(), Pair(kFirmwareTab, true), kWaitMs);
    QCOMPARE(CommandCount(teedesk::Command::Version), 2);
}

// The lock is taken before the watch is plugged, so the firmware page sees the connection while
// another worker appears to own the link. It must not ask for the version until the lock is
// released.
void OperationPagesTest::versionQueryWaitsWhileATransferHoldsTheLink()
{
    CTeeDeskDlg& dialog = Shown();
    g_bTransferBusy = 1; // another page's worker owns the link
    Plug(teedesk::kModelBandA);
    QVERIFY(WaitConnected(kFirmwareTab));
    QTest::qWait(200);
    QCOMPARE(CommandCount(teedesk::Command::Version), 0);
    QCOMPARE(dialog.firmwarePage()->versionText()->text(), QString());

    g_bTransferBusy = 0;
    QTRY_VERIFY_WITH_TIMEOUT(dialog.firmwarePage()->versionShown(), kWaitMs);
    QCOMPARE(CommandCount(teedesk::Command::Version), 1);
}

// Closing the window mid-transfer: destroying it must wait for the worker, release the lock and
// clear the global link. The watch must not have received a firmware.
void OperationPagesTest::windowGoingDuringATransferWaitsForTheWorker()
{
    Plug(teedesk::kModelBandA, 3, std::chrono::milliseconds(5));
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(kFirmwareTab));
    ShowTab(kFirmwareTab);
    teedesk::tools::FirmwareRecipe recipe;
    // 400 KiB at 5 ms per reply gives a transfer much longer than the three positions this test
    // waits for.
    recipe.bodySize = 400 * 1024; // far longer than this test waits
    const QString path = m_folder->path() + "/large.bin";
    WriteAll(path, teedesk::tools::MakeFirmware(recipe).bytes);
    m_fileDialogs.Answer(path);
    int positions = 0;
    connect(&dialog.runner(), &TransferRunner::progressSet, this, [&] { ++positions; });

    Page(kFirmwareTab)->button()->click();
    // Three positions make sure the worker is in the middle of its blocks before the window goes.
    QVERIFY(SpinUntil([&] { return positions >= 3; }));
    QCOMPARE(g_bTransferBusy.load(), 1);
    m_dialog.reset(); // returns once the worker has stopped
    QCOMPARE(g_bTransferBusy.load(), 0);
    QCOMPARE(g_pDeviceLink.load(), nullptr);
    QVERIFY(m_watch->ReceivedFirmware().empty());
}

void OperationPagesTest::systemDialogsGetEachPatternApart()
{
    // "*.gof, *.gol" taken as it stands would be the patterns "*.gof," and "*.gol".
    QCOMPARE(SystemFileDialogs::NameFilters(CDialog2::Filters()),
             QStringList({"Golf Files(*.dat) (*.dat)", "Golf Files(*.gof, *.gol) (*.gof *.gol)",
                          "Bin Files(*.bin) (*.bin)", "All File(*.*) (*.*)"}));
}

// Each row answers the first dialog with a path in a folder that does not exist, then either
// cancels the dialog shown again or gives it a good path.
void OperationPagesTest::missingFolderIsRefusedInTheDialogStep_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("thenGood"); // the dialog, shown again, gets a sound path; else it is cancelled
    QTest::newRow("play data, then cancelled") << kPlayDataTab << false;
    QTest::newRow("play data, then a good path") << kPlayDataTab << true;
    QTest::newRow("course, then cancelled") << kCourseTab << false;
    QTest::newRow("firmware, then cancelled") << kFirmwareTab << false;
    QTest::newRow("firmware, then a good file") << kFirmwareTab << true;
}

// A path in a missing folder must be refused before anything starts: one message, owned by the
// page, and no runner or lock while it is up.
void OperationPagesTest::missingFolderIsRefusedInTheDialogStep()
{
    QFETCH(int, tab);
    QFETCH(bool, thenGood);
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(tab));
    ShowTab(tab);
    const QString missingFolder = m_folder->path() + "/no-such-folder";
    const QString refused = missingFolder + (tab == kPlayDataTab ? "/play.csv" : "/input.bin");
    m_fileDialogs.Answer(refused);
    const QString good = MakeInput(tab, Input::Good, teedesk::kModelBandA);
    // Answers are handed out in order: the refused path to the first dialog, this one to the
    // second.
    m_fileDialogs.Answer(thenGood ? std::optional<QString>(good) : std::nullopt);
    QSignalSpy finished(&dialog.runner(), &TransferRunner::transferFinished);
    bool startedWhileShown = true;
    m_messages.whileShown = [&](const RecordedMessageBoxes::Message&) {
        startedWhileShown = dialog.runner().running() || g_bTransferBusy != 0;
    };

    Page(tab)->button()->click();

    QCOMPARE(m_messages.messages().size(), 1);
    const RecordedMessageBoxes::Message& message = m_messages.messages().first();
    QCOMPARE(message.text, QStringLiteral("フォルダ「%1」がありません。\nフォルダを確認してください。").arg(missingFolder));
    QCOMPARE(message.caption, QStringLiteral(" "));
    QCOMPARE(message.icon, MessageIcon::None);
    QCOMPARE(message.owner, static_cast<QWidget*>(Page(tab)));
    QVERIFY(!startedWhileShown);
    // The dialog again, with the name the user typed.
    QCOMPARE(m_fileDialogs.calls().size(), 2);
    if (tab == kPlayDataTab)
        QCOMPARE(m_fileDialogs.calls().at(1).titleOrPreset, QStringLiteral("play.csv"));
    // The refusal must not create the folder.
    QVERIFY(!QFileInfo::exists(missingFolder));

    if (thenGood) {
        QVERIFY(SpinUntil([&] { return finished.count() == 1; }));
        QCOMPARE(dialog.progress()->text(), kCompleted);
        QVERIFY(Received(tab, good) == Expected(tab, good, teedesk::kModelBandA, 3));
    } else {
        QVERIFY(!dialog.runner().running());
        // The wait gives any command a chance to reach the log before it is checked.
        QTest::qWait(50); // anything sent would show in the log by now
        // The play data page has counted the sessions, nothing more.
        QVERIFY(tab == kPlayDataTab ? CommandCount(teedesk::Command::Session) == 0 : !TransferCommandsSent());
        QCOMPARE(dialog.progress()->text(), QString());
        QCOMPARE(finished.count(), 0);
    }
    ExpectIdle(tab, true);
}

// Whether the replace question is answered Yes, and after No whether the dialog shown again gets
// another name or is cancelled.
void OperationPagesTest::existingCsvFileIsReplacedOnlyWhenTheUserSaysSo_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("otherName"); // after No, the dialog gets another name; else it is cancelled
    QTest::newRow("yes") << true << false;
    QTest::newRow("no, then cancelled") << false << false;
    QTest::newRow("no, then another name") << false << true;
}

// Answers the first dialog with an existing CSV file. Only Yes may overwrite it, and No leads back
// to the dialog.
void OperationPagesTest::existingCsvFileIsReplacedOnlyWhenTheUserSaysSo()
{
    QFETCH(bool, replace);
    QFETCH(bool, otherName);
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(kPlayDataTab));
    const QString existing = m_folder->path() + "/rounds.csv";
    const QByteArray before("an earlier import\n");
    WriteAll(existing, std::vector<uint8_t>(before.begin(), before.end()));
    const QString other = m_folder->path() + "/other.csv";
    m_fileDialogs.Answer(existing);
    m_fileDialogs.Answer(otherName ? std::optional<QString>(other) : std::nullopt);
    // Answers only the question about replacing the file.
    m_messages.answers = {replace};
    QSignalSpy finished(&dialog.runner(), &TransferRunner::transferFinished);

    Page(kPlayDataTab)->button()->click();
    const bool imports = replace || otherName;
    if (imports)
        QVERIFY(SpinUntil([&] { return finished.count() == 1; }));

    QVERIFY(m_messages.messages().isEmpty());
    QVERIFY(!m_messages.questions().isEmpty());
    const RecordedMessageBoxes::Message& question = m_messages.questions().first();
    QCOMPARE(question.text, QStringLiteral("「rounds.csv」は既にあります。\n置き換えますか？"));
    QCOMPARE(question.caption, QStringLiteral(" "));
    QCOMPARE(question.owner, static_cast<QWidget*>(Page(kPlayDataTab)));
    // Asked once; a finished import then offers its rounds.
    QCOMPARE(m_messages.questions().size(), imports ? 2 : 1);
    // No leads back to the dialog, in the folder and with the name the user chose.
    QCOMPARE(m_fileDialogs.calls().size(), replace ? 1 : 2);
    // After No, the dialog's preset is the whole existing path, so it opens in that folder with
    // that name.
    if (!replace)
        QCOMPARE(m_fileDialogs.calls().at(1).titleOrPreset, existing);

    // Expected writes its own expected.csv and does not touch rounds.csv, whose content is checked
    // next.
    const QByteArray expected = Expected(kPlayDataTab, existing, teedesk::kModelBandA, 3);
    QVERIFY(ReadAll(existing) == (replace ? expected : before));
    QCOMPARE(QFileInfo::exists(other), otherName);
    if (otherName)
        QVERIFY(ReadAll(other) == expected);
    if (!imports) {
        QVERIFY(!dialog.runner().running());
        QCOMPARE(CommandCount(teedesk::Command::Session), 0);
    }
    ExpectIdle(kPlayDataTab, true);
}

// With no scripted file dialogs, the window uses real QFileDialogs, which the timer below handles
// as a user would.
void OperationPagesTest::systemSaveDialogLeavesTheQuestionToThePage()
{
    // The dialog the user sees, driven as the user would: the existing file's name, accepted;
    // after No, the dialog again, cancelled.
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(kPlayDataTab));
    // Clears only the file dialogs; message boxes are still recorded and answered by m_messages.
    dialog.SetDialogs(nullptr, &m_messages);
    const QString existing = m_folder->path() + "/rounds.csv";
    WriteAll(existing, {'x'});
    m_messages.answers = {false};

    int fileDialogs = 0, otherBoxes = 0;
    QString shownAgainIn;
    QTimer driver;
    // On each tick a visible message box comes first: that can only be the file dialog's own
    // question, and it is counted and rejected. The driven property marks a file dialog already
    // handled, so later ticks leave it alone.
    connect(&driver, &QTimer::timeout, this, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                ++otherBoxes; // a question of the dialog's own
                box->reject();
                return;
            }
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files || files->property("driven").toBool())
            return;
        files->setProperty("driven", true);
        if (fileDialogs++ == 0) {
            files->selectFile(existing);
            // Queued: a box the dialog might show must not block this timer.
            QMetaObject::invokeMethod(
                files, [files] { static_cast<QDialog*>(files)->accept(); }, Qt::QueuedConnection);
        } else {
            // The folder the second dialog opened in, expected to be the one holding the existing
            // file.
            shownAgainIn = files->directory().absolutePath();
            files->reject();
        }
    });
    driver.start(10);
    // click() returns only after both modal dialogs have closed, since they run nested event loops
    // in which the timer keeps firing.
    Page(kPlayDataTab)->button()->click();
    driver.stop();

    QCOMPARE(fileDialogs, 2);
    QCOMPARE(otherBoxes, 0);
    QCOMPARE(m_messages.questions().size(), 1);
    QCOMPARE(m_messages.questions().first().text, QStringLiteral("「rounds.csv」は既にあります。\n置き換えますか？"));
    QCOMPARE(shownAgainIn, QDir(m_folder->path()).absolutePath());
    QCOMPARE(ReadAll(existing), QByteArray("x"));
    QCOMPARE(CommandCount(teedesk::Command::Session), 0);
    ExpectIdle(kPlayDataTab, true);
}

// Which folder each system dialog opens in: the given first folder, then the folder of the last
// file chosen. Saving keeps its own folder, a folder that has gone falls back to the first one,
// and dialogs made with no folder use the documents folder.
void OperationPagesTest::systemDialogsStartWhereTheUserLastWas()
{
    const QDir base(m_folder->path());
    for (const char* name : {"first", "firmware", "csv"})
        QVERIFY(base.mkdir(name));
    const QString first = base.filePath("first"), firmware = base.filePath("firmware"), csv = base.filePath("csv");
    // Canonical paths compare equal even when the temporary folder is reached through a symbolic
    // link.
    const auto canonical = [](const QString& path) { return QDir(path).canonicalPath(); };
    // In call order: open in first and choose main.bin, open again in firmware, save in first and
    // choose rounds.csv, save again in csv, open after firmware was removed back in first, and the
    // fresh object in the documents folder.
    const QStringList expectedFolders = {canonical(first),   canonical(firmware), canonical(first),
                                         canonical(csv),     canonical(first),
                                         canonical(SystemFileDialogs::DocumentsFolder())};
    WriteAll(firmware + "/main.bin", {1, 2, 3});

    // Each dialog in turn: the folder it opened in, then the file it is given or a cancel.
    QStringList shownIn;
    QList<std::optional<QString>> choices;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files || files->property("driven").toBool())
            return;
        files->setProperty("driven", true);
        shownIn << QDir(files->directory().absolutePath()).canonicalPath();
        // Takes the next prepared answer. An empty list, as for the fresh object's dialog, means a
        // cancel.
        const std::optional<QString> choice = choices.isEmpty() ? std::nullopt : choices.takeFirst();
        if (!choice) {
            files->reject();
            return;
        }
        files->selectFile(*choice);
        QMetaObject::invokeMethod(
            files, [files] { static_cast<QDialog*>(files)->accept(); }, Qt::QueuedConnection);
    });
    driver.start(10);

    SystemFileDialogs dialogs(first);
    // No window is shown in this test, so the dialogs have a null owner unless m_dialog is still
    // set.
    QWidget* owner = m_dialog ? static_cast<QWidget*>(m_dialog.get()) : nullptr;
    choices = {firmware + "/main.bin", std::nullopt, csv + "/rounds.csv", std::nullopt, std::nullopt};
    QCOMPARE(dialogs.GetOpenFileName(owner, "開く", CDialog1::Filters()), std::optional<QString>(firmware + "/main.bin"));
    QCOMPARE(dialogs.GetOpenFileName(owner, "開く", CDialog1::Filters()), std::nullopt);
    // Saving keeps a folder of its own: play data goes elsewhere than downloaded files.
    QCOMPARE(dialogs.GetSaveFileName(owner, "20260512_101500.csv", CDialog6::Filters()),
             std::optional<QString>(csv + "/rounds.csv"));
    QCOMPARE(dialogs.GetSaveFileName(owner, "20260512_101600.csv", CDialog6::Filters()), std::nullopt);
    // A folder that has gone since: back to the first one.
    QVERIFY(QDir(firmware).removeRecursively());
    QCOMPARE(dialogs.GetOpenFileName(owner, "開く", CDialog1::Filters()), std::nullopt);

    SystemFileDialogs fresh;
    QCOMPARE(fresh.GetOpenFileName(owner, "開く", CDialog2::Filters()), std::nullopt);
    driver.stop();

    QCOMPARE(shownIn, expectedFolders);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // DocumentsFolder is the documents location when that is a folder, otherwise the home folder.
    QCOMPARE(SystemFileDialogs::DocumentsFolder(), QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

// One row per page, plus a firmware row whose dialog is cancelled, to check that the focus also
// comes back when no transfer runs.
void OperationPagesTest::spaceOnTheFocusedButtonRunsTheOperationAndTheFocusComesBack_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("play data") << kPlayDataTab << false;
    QTest::newRow("course") << kCourseTab << false;
    QTest::newRow("firmware") << kFirmwareTab << false;
    QTest::newRow("firmware, dialog cancelled") << kFirmwareTab << true;
}

// Space on the focused button starts the operation as a click does, and the button has the focus
// again afterwards.
void OperationPagesTest::spaceOnTheFocusedButtonRunsTheOperationAndTheFocusComesBack()
{
    QFETCH(int, tab);
    QFETCH(bool, cancelled);
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    // Keyboard focus exists only in the active window, so the button could not hold focus before
    // this.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(WaitConnected(tab));
    if (tab != kPlayDataTab)
        ShowTab(tab);
    else
        dialog.page(tab)->setFocus(); // the page shown at start; a tab change does this
    QVERIFY(Page(tab)->button()->hasFocus());
    const QString input = MakeInput(tab, Input::Good, teedesk::kModelBandA);
    m_fileDialogs.Answer(cancelled ? std::nullopt : std::optional<QString>(input));
    QSignalSpy finished(&dialog.runner(), &TransferRunner::transferFinished);

    // Sent to whichever widget holds the focus, which was just checked to be the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(m_fileDialogs.calls().size(), 1);
    if (!cancelled) {
        QVERIFY(SpinUntil([&] { return finished.count() == 1; }));
        QCOMPARE(dialog.progress()->text(), kCompleted);
    }
    // Disabling the button for the transfer passed the focus on; it is back for the next Space.
    QVERIFY(SpinUntil([&] { return Page(tab)->button()->hasFocus(); }));
    ExpectIdle(tab, true);
}

void OperationPagesTest::incompleteImportIsNotOfferedForViewing_data()
{
    QTest::addColumn<sim::Faults>("faults");
    // A non-empty path is an existing file the page must ask about replacing. /dev/full is present
    // but refuses every write.
    QTest::addColumn<QString>("path"); // empty: a file in the test's folder
    sim::Faults blockFails;
    blockFails.badCrcOnBlock = 1;
    blockFails.badCrcAlways = true;
    QTest::newRow("sessions left out") << blockFails << QString();
    QTest::newRow("file cannot be written") << sim::Faults{} << QStringLiteral("/dev/full");
}

// An import that left sessions out or could not write its file reports false in importFinished and
// must not offer its rounds for viewing, even though the user would say yes.
void OperationPagesTest::incompleteImportIsNotOfferedForViewing()
{
    QFETCH(sim::Faults, faults);
    QFETCH(QString, path);
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(WaitConnected(kPlayDataTab));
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

    // The second argument of importFinished tells whether the import was complete.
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

QTEST_MAIN(OperationPagesTest)
#include "OperationPagesTest.moc"
