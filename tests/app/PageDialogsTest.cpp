// The dialog step of the operation pages: the type lists, a folder that does not exist, the
// question before an existing file is replaced, and where the system dialogs start.

#include "PagesFixture.h"

#include "CsvFile.h"
#include "SystemFileDialogs.h"
#include "TransferRunner.h"
#include "pages/CDialog1.h"
#include "pages/CDialog2.h"
#include "pages/CDialog6.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>

#ifdef _WIN32
#include "NativeFileDialog.h"
#endif

namespace {

// Gives a shown file dialog `path` as a user would, and accepts it on the next turn of the event
// loop (queued: a box the dialog might show must not block the caller). selectFile leaves the
// name field as it is while that field has the focus, which it gains at some point after the
// dialog is shown; without the focus the name is always taken.
void ChooseInDialog(QFileDialog& files, const QString& path)
{
    if (QWidget* focused = files.focusWidget())
        focused->clearFocus();
    files.selectFile(path);
    QMetaObject::invokeMethod(
        &files, [&files] { static_cast<QDialog&>(files).accept(); }, Qt::QueuedConnection);
}

// The dialogs are driven as widgets, so they must be Qt's own. A desktop's platform (Windows,
// or a Linux desktop with its theme) shows its native dialog instead: a window Qt does not draw,
// which takes neither selectFile nor accept from here and keeps its own choice. The program hands
// both the same settings; the last case drives Windows' own dialog through its window.
void UseQtsOwnFileDialogs()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

} // namespace

class PageDialogsTest : public PagesFixture {
    Q_OBJECT

private slots:
    void systemDialogsGetEachPatternApart();
    void missingFolderIsRefusedInTheDialogStep_data();
    void missingFolderIsRefusedInTheDialogStep();
    void existingCsvFileIsReplacedOnlyWhenTheUserSaysSo_data();
    void existingCsvFileIsReplacedOnlyWhenTheUserSaysSo();
    void systemSaveDialogLeavesTheQuestionToThePage();
    void systemDialogsStartWhereTheUserLastWas();
    void windowsOwnSaveDialogLeavesTheQuestionToThePage();

private:
    bool PlayDataOverExisting(const QString& existing);
};

// The play data page with the system's dialogs, `existing` already there; the page's question
// gets No.
bool PageDialogsTest::PlayDataOverExisting(const QString& existing)
{
    Plug(teedesk::kModelBandA);
    CTeeDeskDlg& dialog = Shown();
    if (!WaitConnected(kPlayDataTab))
        return false;
    dialog.SetDialogs(nullptr, &m_messages);
    WriteAll(existing, {'x'});
    m_messages.answers = {false};
    return true;
}

void PageDialogsTest::systemDialogsGetEachPatternApart()
{
    // "*.gof, *.gol" taken as it stands would be the patterns "*.gof," and "*.gol".
    QCOMPARE(SystemFileDialogs::NameFilters(CDialog2::Filters()),
             QStringList({"Golf Files(*.dat) (*.dat)", "Golf Files(*.gof, *.gol) (*.gof *.gol)",
                          "Bin Files(*.bin) (*.bin)", "All File(*.*) (*.*)"}));
}

void PageDialogsTest::missingFolderIsRefusedInTheDialogStep_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("thenGood"); // the dialog, shown again, gets a sound path; else it is cancelled
    QTest::newRow("play data, then cancelled") << kPlayDataTab << false;
    QTest::newRow("play data, then a good path") << kPlayDataTab << true;
    QTest::newRow("course, then cancelled") << kCourseTab << false;
    QTest::newRow("firmware, then cancelled") << kFirmwareTab << false;
    QTest::newRow("firmware, then a good file") << kFirmwareTab << true;
}

void PageDialogsTest::missingFolderIsRefusedInTheDialogStep()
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
    m_fileDialogs.Answer(thenGood ? std::optional<QString>(good) : std::nullopt);
    QSignalSpy finished(&dialog.runner(), &TransferRunner::transferFinished);
    bool startedWhileShown = true;
    m_messages.whileShown = [&](const RecordedMessageBoxes::Message&) {
        startedWhileShown = dialog.runner().running() || g_bTransferBusy != 0;
    };

    Page(tab)->button()->click();

    QCOMPARE(m_messages.messages().size(), 1);
    const RecordedMessageBoxes::Message& message = m_messages.messages().first();
    // The folder as the system spells it (backslashes on Windows).
    QCOMPARE(message.text, QStringLiteral("フォルダ「%1」がありません。\nフォルダを確認してください。")
                               .arg(QDir::toNativeSeparators(missingFolder)));
    QCOMPARE(message.caption, QStringLiteral(" "));
    QCOMPARE(message.icon, MessageIcon::None);
    QCOMPARE(message.owner, static_cast<QWidget*>(Page(tab)));
    QVERIFY(!startedWhileShown);
    // The dialog again, with the name the user typed.
    QCOMPARE(m_fileDialogs.calls().size(), 2);
    if (tab == kPlayDataTab)
        QCOMPARE(m_fileDialogs.calls().at(1).titleOrPreset, QStringLiteral("play.csv"));
    QVERIFY(!QFileInfo::exists(missingFolder));

    if (thenGood) {
        QVERIFY(SpinUntil([&] { return finished.count() == 1; }));
        QCOMPARE(dialog.progress()->text(), kCompleted);
        QVERIFY(Received(tab, good) == Expected(tab, good, teedesk::kModelBandA, 3));
    } else {
        QVERIFY(!dialog.runner().running());
        QTest::qWait(50); // anything sent would show in the log by now
        // The play data page has counted the sessions, nothing more.
        QVERIFY(tab == kPlayDataTab ? CommandCount(teedesk::Command::Session) == 0 : !TransferCommandsSent());
        QCOMPARE(dialog.progress()->text(), QString());
        QCOMPARE(finished.count(), 0);
    }
    ExpectIdle(tab, true);
}

void PageDialogsTest::existingCsvFileIsReplacedOnlyWhenTheUserSaysSo_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("otherName"); // after No, the dialog gets another name; else it is cancelled
    QTest::newRow("yes") << true << false;
    QTest::newRow("no, then cancelled") << false << false;
    QTest::newRow("no, then another name") << false << true;
}

void PageDialogsTest::existingCsvFileIsReplacedOnlyWhenTheUserSaysSo()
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
    if (!replace)
        QCOMPARE(m_fileDialogs.calls().at(1).titleOrPreset, existing);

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

void PageDialogsTest::systemSaveDialogLeavesTheQuestionToThePage()
{
    // A real file dialog, driven as the user would: the existing file's name, accepted;
    // after No, the dialog again, cancelled.
    UseQtsOwnFileDialogs();
    const QString existing = m_folder->path() + "/rounds.csv";
    QVERIFY(PlayDataOverExisting(existing));

    int fileDialogs = 0, otherBoxes = 0;
    QString shownAgainIn;
    QTimer driver;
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
            ChooseInDialog(*files, existing);
        } else {
            shownAgainIn = files->directory().absolutePath();
            files->reject();
        }
    });
    driver.start(10);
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

void PageDialogsTest::systemDialogsStartWhereTheUserLastWas()
{
    UseQtsOwnFileDialogs();
    const QDir base(m_folder->path());
    for (const char* name : {"first", "firmware", "csv"})
        QVERIFY(base.mkdir(name));
    const QString first = base.filePath("first"), firmware = base.filePath("firmware"), csv = base.filePath("csv");
    const auto canonical = [](const QString& path) { return QDir(path).canonicalPath(); };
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
        const std::optional<QString> choice = choices.isEmpty() ? std::nullopt : choices.takeFirst();
        if (!choice) {
            files->reject();
            return;
        }
        ChooseInDialog(*files, *choice);
    });
    driver.start(10);

    SystemFileDialogs dialogs(first);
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
    QCOMPARE(SystemFileDialogs::DocumentsFolder(), QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

void PageDialogsTest::windowsOwnSaveDialogLeavesTheQuestionToThePage()
{
#ifndef _WIN32
    QSKIP("Qt's own file dialog here; the system's is Windows'");
#else
    // As above, in the dialog a Windows user sees: the existing file's path typed and saved,
    // no question of the dialog's own; after No, the dialog again on the same name, cancelled.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); // the other cases take Qt's
    const QString existing = m_folder->path() + "/rounds.csv";
    QVERIFY(PlayDataOverExisting(existing));

    bool chosen = false;
    int ownBoxes = 0;
    QString nameAgain, shownAgainIn;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (NativeFileDialog::AnswerOwnBox()) {
            ++ownBoxes;
            return;
        }
        if (!NativeFileDialog::Shown())
            return;
        if (ownBoxes > 0) {
            NativeFileDialog::Cancel(); // nothing more to see
        } else if (!chosen) {
            chosen = true;
            NativeFileDialog::Choose(QDir::toNativeSeparators(existing));
        } else if (m_messages.questions().size() == 1 && nameAgain.isEmpty()) {
            nameAgain = NativeFileDialog::Name();
            if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                shownAgainIn = files->directory().absolutePath();
            NativeFileDialog::Cancel();
        }
    });
    driver.start(10);
    Page(kPlayDataTab)->button()->click();
    driver.stop();

    QCOMPARE(ownBoxes, 0);
    QCOMPARE(m_messages.questions().size(), 1);
    QCOMPARE(m_messages.questions().first().text, QStringLiteral("「rounds.csv」は既にあります。\n置き換えますか？"));
    QCOMPARE(nameAgain, QStringLiteral("rounds.csv"));
    QCOMPARE(QDir(shownAgainIn).canonicalPath(), QDir(m_folder->path()).canonicalPath());
    QCOMPARE(ReadAll(existing), QByteArray("x"));
    QCOMPARE(CommandCount(teedesk::Command::Session), 0);
    ExpectIdle(kPlayDataTab, true);
#endif
}

QTEST_MAIN(PageDialogsTest)
#include "PageDialogsTest.moc"
