// The main window: layout, the page strip and its veto, the keys it swallows, the device link
// it starts and stops, the information page, and the single instance of the real program.

#include "CButtonST.h"
#include "CHyperLink.h"
#include "HyperLinkFallback.h"
#include "CTabBar.h"
#include "CTabCtrl.h"
#include "CTeeDeskDlg.h"
#include "CTextProgressCtrl.h"
#include "ConnectionState.h"
#include "DeviceLink.h"
#include "QtTranslation.h"
#include "QuitOnSignal.h"
#include "RecordedMessageBoxes.h"
#include "RoundViewer.h"
#include "SimulatedWatch.h"
#include "VhidBackend.h"
#include "TransferPage.h"
#include "pages/CDialog1.h"
#include "pages/CDialog2.h"
#include "pages/CDialog5.h"
#include "pages/CDialog6.h"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

// One LK-Band A that cannot be opened, for this reason (by default: this user may not).
class DeniedBackend final : public teedesk::HidBackend {
public:
    // Enumerate reports one path, ReadAttributes gives it fixed attributes, and Open always
    // returns no handle with the stored reason. The dialog therefore finds a watch it can never
    // open: AccessDenied by default, or Busy when heldWatchSaysItIsInUse passes it.
    explicit DeniedBackend(teedesk::HidOpenError why = teedesk::HidOpenError::AccessDenied) : m_why(why) {}
    std::vector<std::string> Enumerate() override { return {"/dev/hidraw7"}; }
    std::optional<teedesk::HidAttributes> ReadAttributes(const std::string&) override
    {
        return teedesk::HidAttributes{0x10C4, 0x8ADB, 1};
    }
    teedesk::HidOpenResult Open(const std::string&) override { return {nullptr, m_why}; }
    // The removal callback is dropped, because nothing is ever opened that could be removed.
    void SetRemovalCallback(RemovalCallback) override {}

private:
    const teedesk::HidOpenError m_why;
};

// The folder of the simulated watch's bus whose socket process `pid` listens on; empty while
// there is none. Found through the process's socket inodes, so other buses in /tmp do not count.
QString BusFolderOf(qint64 pid)
{
    // Step one reads each descriptor link under /proc/<pid>/fd and keeps the inode of every
    // socket. For a target of "socket:[48213]", skipping the eight-character prefix and chopping
    // the closing bracket leaves "48213".
    QSet<QString> inodes;
    const QDir descriptors(QString("/proc/%1/fd").arg(pid));
    for (const QString& name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // The buffer starts zeroed and readlink may fill at most size-1 bytes; readlink adds no
        // terminator, so the last byte stays zero for strncmp and fromLatin1.
        char target[64] = {};
        const QByteArray link = descriptors.filePath(name).toLocal8Bit();
        if (readlink(link.constData(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:[", 8) == 0)
            inodes.insert(QString::fromLatin1(target + 8).chopped(1));
    }
    QFile table("/proc/net/unix");
    // If the socket table cannot be read, the result is empty, which the caller takes as "not yet"
    // and keeps polling until its timeout.
    if (!table.open(QIODevice::ReadOnly))
        return {};
    // Num RefCount Protocol Flags Type St Inode Path
    for (const QByteArray& line : table.readAll().split('\n')) {
        // simplified collapses runs of spaces, so splitting on one space yields the columns named
        // in the header. Index 6 is the inode and index 7 the path. Unnamed sockets have no path
        // column and fall under the size check.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && inodes.contains(QString::fromLatin1(fields[6])) &&
            fields[7].contains("/teedesk-bus-"))
            return QFileInfo(QString::fromLocal8Bit(fields[7])).path();
    }
    return {};
}

// A link that opens nothing and counts what would have been opened.
class CountingLink final : public CHyperLink {
public:
    using CHyperLink::CHyperLink;
    // opened counts the calls to OpenAddress, so a test can see how many keys would have opened
    // the address.
    int opened = 0;

protected:
    int OpenAddress(const QString&) override
    {
        ++opened;
        // No browser is started. The value returned is one above kOpenSucceededAbove.
        return kOpenSucceededAbove + 1;
    }
};

QString AccessibleName(QObject* object)
{
    // Without an accessible interface the name is empty, and the accessibility test then counts
    // the control as unnamed.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace

// init gives each test a new bus folder and backend, Shown builds the dialog on them, and cleanup
// destroys them in the reverse order.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsOnThePlayDataPage();
    void layoutKeepsItsPixelPositions();
    void tabChangeShowsItsPage();
    void tabChangeIsRefusedWhileATransferRuns();
    void enterAndEscapeDoNothing();
    void exitAndCloseEndTheWindowUnlessLocked();
    void removalOfTheWatchReachesTheWindowThread();
    void shutdownReleasesTheLink();
    void informationPageShowsLogoTitleAndLink();
    void tabChangeGivesTheFocusToThePagesControl();
    void tabGoesFromTheStripToThePageAndToExit_data();
    void tabGoesFromTheStripToThePageAndToExit();
    void linkTakesEnterWhileEscapeStaysSwallowed();
    void everyControlHasAnAccessibleName();
    void qtStandardButtonsSpeakJapanese();
    void roundViewerFitsTheScreenOverTheMainWindow_data();
    void roundViewerFitsTheScreenOverTheMainWindow();

    void deniedWatchAddsThePermissionHint();
    void heldWatchSaysItIsInUse();

    void secondInstanceEndsSilently();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void signalEndsTheWindowAndRemovesTheSimulatedBus_data();
    void signalEndsTheWindowAndRemovesTheSimulatedBus();
    // Last: it leaves this thread's loops ended until the next exec of the application.
    void signalEndsEveryLoopAModalOneToo();

private:
    // The folder is the bus that m_backend watches; it must outlive the backend, which was given
    // its path.
    std::unique_ptr<QTemporaryDir> m_bus;
    std::unique_ptr<teedesk::VhidBackend> m_backend;
    // The dialog is built by Shown on a reference to m_backend, so it must be destroyed before the
    // backend.
    std::unique_ptr<CTeeDeskDlg> m_dialog;

    // make_unique builds the new dialog before the assignment destroys any earlier one, so two
    // dialogs exist for a moment. qFatal is used because QVERIFY cannot return from a function
    // that returns a reference.
    CTeeDeskDlg& Shown()
    {
        m_dialog = std::make_unique<CTeeDeskDlg>(*m_backend);
        m_dialog->show();
        if (!QTest::qWaitForWindowExposed(m_dialog.get()))
            qFatal("main window not shown");
        return *m_dialog;
    }

    // Clicking the middle of the tab sends the change through the bar's own mouse handling, so any
    // veto applies, unlike setting the index directly.
    static void ClickTab(CTeeDeskDlg& dialog, int index)
    {
        CTabBar* bar = dialog.tabCtrl()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // The check covers both the control's selection and the bar's index, and it requires exactly
    // the chosen one of the four pages to be visible. A failing QCOMPARE here ends only this
    // helper: the test is marked failed, but the caller keeps running.
    static void ExpectPage(CTeeDeskDlg& dialog, int index)
    {
        QCOMPARE(dialog.tabCtrl()->GetCurSel(), index);
        QCOMPARE(dialog.tabCtrl()->tabBar()->currentIndex(), index);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dialog.page(i)->isVisible(), i == index);
    }
};

// The XXXXXX template gives each test a unique folder under the temporary path.
void MainWindowTest::init()
{
    m_bus = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/teedesk-app-XXXXXX");
    QVERIFY(m_bus->isValid());
    m_backend = std::make_unique<teedesk::VhidBackend>(m_bus->path().toStdString());
}

void MainWindowTest::cleanup()
{
    // The dialog goes first because it refers to the backend, and the backend goes before the
    // folder it watches. The busy flag is global, so it is cleared to keep one test from refusing
    // tab changes in the next.
    m_dialog.reset();
    m_backend.reset();
    m_bus.reset();
    g_bTransferBusy = 0;
}

void MainWindowTest::startsOnThePlayDataPage()
{
    CTeeDeskDlg& dialog = Shown();
    ExpectPage(dialog, 0);
    QCOMPARE(dialog.page(0), static_cast<QWidget*>(dialog.playDataPage()));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dravik LINKORA for LKR-Pin,LK-Band F,LK-Band A"));
    QVERIFY(!dialog.windowIcon().isNull());
    // The dialog publishes its own link through the global pointer as soon as it is built.
    QCOMPARE(g_pDeviceLink.load(), &dialog.link());

    const QStringList captions = {"プレーデータ", "コースデータ", "ファームウェアアップデート", "情報"};
    QCOMPARE(dialog.tabCtrl()->GetItemCount(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(dialog.tabCtrl()->tabBar()->tabText(i), captions[i]);
    QCOMPARE(dialog.exitButton()->text(), QStringLiteral("終了"));
    // Both the family and the pixel size are compared; the exit button must carry exactly this
    // font.
    QCOMPARE(dialog.uiFont().family(), QStringLiteral("MS UI gothic"));
    QCOMPARE(dialog.uiFont().pixelSize(), 16);
    QCOMPARE(dialog.exitButton()->font(), dialog.uiFont());
}

void MainWindowTest::layoutKeepsItsPixelPositions()
{
    CTeeDeskDlg& dialog = Shown();
    // The rectangles are fixed pixel values, so any change to margins, fonts or tab height shows
    // up here.
    QCOMPARE(dialog.tabCtrl()->geometry(), QRect(13, 13, 698, 236));
    QCOMPARE(dialog.progress()->geometry(), QRect(13, 270, 510, 25));
    QCOMPARE(dialog.exitButton()->geometry(), QRect(573, 271, 135, 23));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(dialog.page(i)->geometry(), QRect(4, 25, 690, 207));
    QCOMPARE(dialog.size(), QSize(726, 318));
    // Equal minimum and maximum sizes make the window impossible to resize. The flag check also
    // rules out minimize and maximize buttons.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(dialog.tabCtrl()->tabBar()->tabRect(i).height(), 21);
}

void MainWindowTest::tabChangeShowsItsPage()
{
    CTeeDeskDlg& dialog = Shown();
    // The order jumps between tabs that are not neighbours and ends back on the first page.
    for (int index : {2, 3, 1, 0}) {
        ClickTab(dialog, index);
        ExpectPage(dialog, index);
    }
}

void MainWindowTest::tabChangeIsRefusedWhileATransferRuns()
{
    CTeeDeskDlg& dialog = Shown();
    // While the flag is set, neither a click nor the arrow key may move the selection, and
    // selectionChanged must not fire at all. Clearing the flag lets the same click through.
    g_bTransferBusy = 1;
    QSignalSpy changes(dialog.tabCtrl(), &CTabCtrl::selectionChanged);
    ClickTab(dialog, 2);
    ExpectPage(dialog, 0);
    QTest::keyClick(dialog.tabCtrl()->tabBar(), Qt::Key_Right);
    ExpectPage(dialog, 0);
    QCOMPARE(changes.count(), 0);

    g_bTransferBusy = 0;
    ClickTab(dialog, 2);
    ExpectPage(dialog, 2);
}

void MainWindowTest::enterAndEscapeDoNothing()
{
    CTeeDeskDlg& dialog = Shown();
    QSignalSpy exits(dialog.exitButton(), &QPushButton::clicked);
    QSignalSpy finished(&dialog, &QDialog::finished);
    QList<QWidget*> targets = {&dialog, dialog.exitButton(), dialog.tabCtrl()->tabBar()};
    for (int i = 0; i < 4; ++i)
        targets << dialog.page(i);
    // Each target in turn gets Return, Enter and Escape. None may press exit, finish the dialog or
    // change the page.
    for (QWidget* target : targets) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(exits.count(), 0);
    QCOMPARE(finished.count(), 0);
    ExpectPage(dialog, 0);
}

void MainWindowTest::exitAndCloseEndTheWindowUnlessLocked()
{
    CTeeDeskDlg& dialog = Shown();
    // With closing locked, close() returns false and the window stays. Unlocking lets the same
    // call succeed.
    dialog.SetCloseEnabled(false);
    dialog.SetExitEnabled(false);
    QVERIFY(!dialog.exitButton()->isEnabled());
    QVERIFY(!dialog.close());
    QVERIFY(dialog.isVisible());

    dialog.SetCloseEnabled(true);
    dialog.SetExitEnabled(true);
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());

    // Shown builds a second dialog, and a click on exit must finish it exactly once.
    CTeeDeskDlg& again = Shown();
    QSignalSpy finished(&again, &QDialog::finished);
    QTest::mouseClick(again.exitButton(), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!again.isVisible());
}

void MainWindowTest::removalOfTheWatchReachesTheWindowThread()
{
    teedesk::sim::WatchOptions options;
    options.modelIndex = 2;
    // The socket lies in the bus folder that m_backend watches, so the dialog finds the simulated
    // watch without further setup.
    teedesk::sim::SimulatedWatch watch((m_bus->path() + "/watch.hid").toStdString(), options);
    QVERIFY(watch.Plug());

    CTeeDeskDlg& dialog = Shown();
    // The connection comes asynchronously; QTRY polls for up to ten seconds while it runs the
    // event loop.
    QTRY_COMPARE_WITH_TIMEOUT(g_bDeviceConnected.load(), 1, 10000);
    QVERIFY(dialog.link().isOpen());

    watch.Unplug();
    // The notice comes on the backend's thread and is handled in this thread's event loop.
    QTRY_COMPARE_WITH_TIMEOUT(g_bDeviceConnected.load(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.link().isOpen(), 10000);

    // Plugging the watch back in must reconnect the same dialog, without a new window.
    QVERIFY(watch.Plug());
    QTRY_COMPARE_WITH_TIMEOUT(g_bDeviceConnected.load(), 1, 10000);
}

void MainWindowTest::shutdownReleasesTheLink()
{
    // The flag is set before the dialog is built, to show that the constructor clears it.
    g_bTransferBusy = 1;
    Shown();
    QCOMPARE(g_bTransferBusy.load(), 0); // cleared at start
    QVERIFY(g_pDeviceLink.load() != nullptr);
    // Destroying the dialog must clear the global link pointer and the connected flag.
    m_dialog.reset();
    QCOMPARE(g_pDeviceLink.load(), nullptr);
    QCOMPARE(g_bDeviceConnected.load(), 0);
}

void MainWindowTest::informationPageShowsLogoTitleAndLink()
{
    CTeeDeskDlg& dialog = Shown();
    ClickTab(dialog, 3);
    CDialog5* page = dialog.informationPage();
    QVERIFY(page->isVisible());

    // The logo is disabled, so a click emits nothing and the page stays.
    QVERIFY(!page->logo()->isEnabled());
    QVERIFY(page->logo()->hasImage());
    QSignalSpy logoClicks(page->logo(), &QAbstractButton::clicked);
    QTest::mouseClick(page->logo(), Qt::LeftButton);
    QCOMPARE(logoClicks.count(), 0);
    ExpectPage(dialog, 3);

    QVERIFY(page->title()->text().startsWith("Dravik LINKORA For LKR-Pin,LK-Band F,LK-Band A\n\nVer 1.20\n\n"));
    // The title must both start with the fixed heading and end with a newline.
    QVERIFY(page->title()->text().endsWith("\n"));
    QCOMPARE(page->title()->font(), dialog.uiFont());

    CHyperLink* link = page->link();
    QVERIFY(link->GetURL().startsWith("https://www.example.com/"));
    QCOMPARE(link->text(), link->GetURL());
    QCOMPARE(link->toolTip(), link->GetURL());
    QCOMPARE(link->font().pixelSize(), 14);
    QVERIFY(link->font().underline());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    // A link size equal to its size hint means it was sized to its text.
    QCOMPARE(link->size(), link->sizeHint()); // fitted to its text
    // Visiting the information page must not mark a transfer as running.
    QCOMPARE(g_bTransferBusy.load(), 0);
}

void MainWindowTest::tabChangeGivesTheFocusToThePagesControl()
{
    CTeeDeskDlg& dialog = Shown();
    // The recorder takes the message boxes instead of showing them, so presses that fail can be
    // counted without a user.
    RecordedMessageBoxes messages;
    dialog.SetDialogs(nullptr, &messages);
    // The window must be active, or setting the focus and sending keys has no effect.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    for (int index : {1, 2, 0}) {
        ClickTab(dialog, index);
        auto* page = static_cast<TransferPage*>(dialog.page(index));
        QVERIFY2(page->button()->hasFocus(), qPrintable(QString::number(index)));
        // Space presses it: no watch here, so the page asks for the connection.
        QSignalSpy clicks(page->button(), &QAbstractButton::clicked);
        // No watch is on the bus, so each of the three presses leads to one message. That gives
        // three messages in all after the loop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(clicks.count(), 1);
    }
    QCOMPARE(messages.messages().size(), 3);
    QCOMPARE(messages.messages().first().text, QStringLiteral("端末とUSBの接続を確認してください"));

    ClickTab(dialog, 3);
    // On the information page the focus goes to the link instead of a transfer button.
    QVERIFY(dialog.informationPage()->link()->hasFocus());
}

void MainWindowTest::tabGoesFromTheStripToThePageAndToExit_data()
{
    QTest::addColumn<int>("index");
    for (int index = 0; index < 4; ++index)
        QTest::newRow(qPrintable(QString("tab %1").arg(index))) << index;
}

void MainWindowTest::tabGoesFromTheStripToThePageAndToExit()
{
    QFETCH(int, index);
    CTeeDeskDlg& dialog = Shown();
    // Tab order only works in the active window, so the test waits for it before moving the focus.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    ClickTab(dialog, index);
    // Each page sends its focus on through a focus proxy; the Tab chain must pass through that
    // control.
    QWidget* control = dialog.page(index)->focusProxy();
    QVERIFY(control);
    dialog.tabCtrl()->tabBar()->setFocus(Qt::OtherFocusReason);
    // From the tab bar, Tab reaches the page's control, a second Tab reaches exit, and Backtab
    // returns to the control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.exitButton()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), control);
}

void MainWindowTest::linkTakesEnterWhileEscapeStaysSwallowed()
{
    CTeeDeskDlg& dialog = Shown();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    ClickTab(dialog, 3);
    // The page's own link would start a browser; one beside it that opens nothing stands in.
    auto* link = new CountingLink(dialog.informationPage());
    link->SetURL(QStringLiteral("https://www.example.com/linkora/"));
    link->show();
    link->setFocus();
    QSignalSpy finished(&dialog, &QDialog::finished);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space})
        QTest::keyClick(link, key);
    // Three of the four keys reach OpenAddress. None of them finishes the dialog or changes the
    // page.
    QCOMPARE(link->opened, 3);
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
    ExpectPage(dialog, 3);

    // Enter anywhere else on the page still does nothing.
    dialog.informationPage()->setFocus();
    QTest::keyClick(dialog.informationPage(), Qt::Key_Return);
    QCOMPARE(link->opened, 3);
    QCOMPARE(finished.count(), 0);

    // The caption belongs to the page's real link, which the test never activates.
    QCOMPARE(dialog.informationPage()->link()->errorCaption(), QStringLiteral("TeeDesk"));
}

void MainWindowTest::everyControlHasAnAccessibleName()
{
    CTeeDeskDlg& dialog = Shown();
    // The big buttons are named after their operations.
    QCOMPARE(AccessibleName(dialog.playDataPage()->button()), QStringLiteral("プレーデータの取り込み"));
    QCOMPARE(AccessibleName(dialog.coursePage()->button()), QStringLiteral("ゴルフ場データのアップデート"));
    QCOMPARE(AccessibleName(dialog.firmwarePage()->button()), QStringLiteral("ファームウェアのアップデート"));
    // The two big buttons must have different names as well as the expected ones, so a screen
    // reader can tell them apart.
    QVERIFY(AccessibleName(dialog.playDataPage()->button()) != AccessibleName(dialog.coursePage()->button()));

    QList<QWidget*> controls;
    // findChildren collects every button under the dialog, on every page, not just the visible
    // ones.
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        controls << button;
    controls << dialog.progress() << dialog.informationPage()->link() << dialog.informationPage()->title();
    for (int i = 0; i < 4; ++i)
        if (auto* page = qobject_cast<TransferPage*>(dialog.page(i)))
            controls << page->description();
    // The lower bound guards against the loop below passing because too few controls were
    // collected.
    QVERIFY(controls.size() >= 9);
    for (QWidget* control : controls)
        QVERIFY2(!AccessibleName(control).trimmed().isEmpty(), control->metaObject()->className());

    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(dialog.tabCtrl()->tabBar());
    QVERIFY(strip);
    QStringList tabNames;
    // Only children with the PageTab role are counted, leaving out any other children the bar
    // reports.
    for (int i = 0; i < strip->childCount(); ++i)
        if (strip->child(i)->role() == QAccessible::PageTab)
            tabNames << strip->child(i)->text(QAccessible::Name);
    QCOMPARE(tabNames, QStringList({"プレーデータ", "コースデータ", "ファームウェアアップデート", "情報"}));
}

void MainWindowTest::qtStandardButtonsSpeakJapanese()
{
    const QString file = QtJapaneseTranslationFile();
    // Without Qt's Japanese translation file the test is skipped, and the skip message names the
    // file and its package.
    if (!QFileInfo::exists(file))
        QSKIP(qPrintable("Qt's Japanese translation is not installed (" + file + ", qt6-translations-l10n)"));
    QVERIFY(InstallQtJapaneseTranslation());
    // The box has four standard buttons. Yes, No and Cancel must contain the Japanese words, while
    // Ok only needs some text.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral(" "), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } expected[] = {{QMessageBox::Yes, "はい"}, {QMessageBox::No, "いいえ"}, {QMessageBox::Cancel, "キャンセル"}};
    for (const auto& [button, text] : expected)
        QVERIFY2(box.button(button)->text().contains(QString::fromUtf8(text)), qPrintable(box.button(button)->text()));
    QVERIFY(!box.button(QMessageBox::Ok)->text().isEmpty());
}

void MainWindowTest::roundViewerFitsTheScreenOverTheMainWindow_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("main window in the middle") << "middle";
    QTest::newRow("main window at the top left") << "top left";
    QTest::newRow("main window at the bottom right") << "bottom right";
}

void MainWindowTest::roundViewerFitsTheScreenOverTheMainWindow()
{
    QFETCH(QString, where);
    CTeeDeskDlg& dialog = Shown();
    const QRect available = dialog.screen()->availableGeometry();
    // The test screen is smaller than the viewer would like to be, as a 1024 x 768 one is.
    QVERIFY(available.width() < RoundViewer::kPreferredSize.width() ||
            available.height() < RoundViewer::kPreferredSize.height());
    // The frame geometry includes the decorations. It is moved to the centre or to one corner of
    // the available area.
    QRect placed = dialog.frameGeometry();
    if (where == "middle")
        placed.moveCenter(available.center());
    else if (where == "top left")
        placed.moveTopLeft(available.topLeft());
    else
        placed.moveBottomRight(available.bottomRight());
    dialog.move(placed.topLeft());
    // The window manager moves the window asynchronously, so the position is polled until it
    // arrives.
    QTRY_COMPARE(dialog.frameGeometry().topLeft(), placed.topLeft());

    // The viewer gets an empty RoundFile and the play data page as parent. WA_DeleteOnClose frees
    // it when it is closed.
    auto* viewer = new RoundViewer(teedesk::RoundFile{}, QStringLiteral("rounds.csv"), dialog.playDataPage());
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    const QRect frame = viewer->frameGeometry();
    // In every position the whole frame must stay on screen and be wider than half of it. Only in
    // the middle case must it also be centred over the main window, within 24 pixels by Manhattan
    // distance.
    QVERIFY2(available.contains(frame), qPrintable(QString("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                     .arg(frame.width()).arg(frame.height())));
    QVERIFY(frame.width() > available.width() / 2);
    if (where == "middle")
        QVERIFY((frame.center() - dialog.frameGeometry().center()).manhattanLength() <= 24);
    viewer->close();
}

// ------------------------------------------------------------------------------------------

void MainWindowTest::secondInstanceEndsSilently()
{
    // Each run gets its own lock folder. The lock file is the lock name with ".lock" added, placed
    // in that folder.
    QTemporaryDir lockDir(QDir::tempPath() + "/teedesk-lock-XXXXXX");
    QVERIFY(lockDir.isValid());
    const QStringList common = {"--hid-dir", m_bus->path(), "--lock-dir", lockDir.path()};
    const QString lockFile = lockDir.filePath("Dravik GOLF.lock");

    QProcess first;
    first.start(TEEDESK_APP_PATH, common);
    QVERIFY(first.waitForStarted());
    // The lock file appearing shows that the first instance holds the lock; startup may take up to
    // thirty seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockFile), 30000);

    // A second start shows nothing: with a window it would print when the window came up.
    QProcess second;
    // With --quit-when-shown, an instance that shows its window prints a shown-at-ns line and
    // quits. Empty output with exit code 0 therefore means the second start ended without a
    // window.
    second.start(TEEDESK_APP_PATH, common + QStringList{"--quit-when-shown"});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(first.state(), QProcess::Running);

    // A first instance that died leaves its lock behind; the next start takes it over.
    first.kill();
    QVERIFY(first.waitForFinished(30000));
    QVERIFY(QFileInfo::exists(lockFile));
    QProcess third;
    third.start(TEEDESK_APP_PATH, common + QStringList{"--quit-when-shown"});
    QVERIFY(third.waitForFinished(60000));
    QCOMPARE(third.exitCode(), 0);
    QVERIFY(third.readAllStandardOutput().startsWith("shown-at-ns "));
}

void MainWindowTest::deniedWatchAddsThePermissionHint()
{
    // The dialog is built here on the denied backend rather than through Shown, which would use
    // the simulated bus.
    DeniedBackend denied;
    RecordedMessageBoxes messages;
    CTeeDeskDlg dialog(denied);
    dialog.SetDialogs(nullptr, &messages);
    dialog.show();
    // The test waits until the link has tried the device and recorded the reason, so the message
    // includes it.
    QVERIFY(QTest::qWaitFor([&] { return dialog.link().lastOpenError() == teedesk::HidOpenError::AccessDenied; }, 10000));

    // A single press gives one message: the usual connection text, a blank line, then the device
    // path, the reason and the rules file name.
    dialog.playDataPage()->button()->click();
    QCOMPARE(messages.messages().size(), 1);
    const QString text = messages.messages().first().text;
    QVERIFY(text.startsWith(QStringLiteral("端末とUSBの接続を確認してください\n\n")));
    QVERIFY(text.contains(QStringLiteral("/dev/hidraw7")));
    QVERIFY(text.contains(QStringLiteral("permission denied")));
    QVERIFY(text.contains(QStringLiteral("70-teedesk.rules")));
}

void MainWindowTest::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("outputFull"); // standard output on /dev/full
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("output");   // each on standard output
    QTest::addColumn<QStringList>("notShown"); // none of them on standard output
    QTest::addColumn<QString>("error");        // on standard error
    // These options must never appear in the help text, whatever else it prints.
    const QStringList hidden = {"--lock-dir", "--screenshot", "--quit-when-shown"};
    QTest::newRow("help") << QStringList{"--help"} << false << 0
                          << QStringList{"Usage:", "--hid-dir <DIR>", "--simulate <MODEL>", "--device <PATH>",
                                         "--version"}
                          << hidden << QString();
    QTest::newRow("help, short") << QStringList{"-h"} << false << 0 << QStringList{"--simulate <MODEL>"} << hidden
                                 << QString();
    QTest::newRow("help after other options") << QStringList{"--simulate", "bandA", "--help"} << false << 0
                                              << QStringList{"--hid-dir <DIR>"} << hidden << QString();
    // TEEDESK_VERSION is joined to the literal at compile time, so the whole line, newline
    // included, must match.
    QTest::newRow("version") << QStringList{"--version"} << false << 0 << QStringList{"teedesk " TEEDESK_VERSION "\n"}
                             << QStringList{"Usage:"} << QString();
    // Writes to /dev/full fail, so the version cannot be printed and the program must exit with 1
    // instead of 0.
    QTest::newRow("version, output lost") << QStringList{"--version"} << true << 1 << QStringList{} << QStringList{}
                                          << QString();
    // Parse errors exit with 2, and the misspelled option must be named on standard error.
    QTest::newRow("unknown option") << QStringList{"--hid-dri", "x"} << false << 2 << QStringList{} << QStringList{}
                                    << QStringLiteral("teedesk: Unknown option 'hid-dri'.");
    QTest::newRow("unknown model") << QStringList{"--simulate", "bandZ"} << false << 2 << QStringList{}
                                   << QStringList{} << QStringLiteral("unknown model 'bandZ'");
}

void MainWindowTest::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, outputFull);
    QFETCH(int, status);
    QFETCH(QStringList, output);
    QFETCH(QStringList, notShown);
    QFETCH(QString, error);
    // A window system that cannot be reached: starting it would abort the program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The xcb platform is forced while both display variables are removed, so any path that starts
    // the window system would fail. Help, version and bad input must all answer before that point.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    QProcess program;
    program.setProcessEnvironment(environment);
    if (outputFull)
        program.setStandardOutputFile("/dev/full");
    program.start(TEEDESK_APP_PATH, arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    for (const QString& text : output)
        QVERIFY2(out.contains(text), qPrintable(text + " not in:\n" + out));
    for (const QString& text : notShown)
        QVERIFY2(!out.contains(text), qPrintable(text));
    if (error.isEmpty())
        QVERIFY2(!err.contains("teedesk:") && !err.contains("platform plugin"), qPrintable(err));
    else
        QVERIFY2(err.contains(error), qPrintable(err));
}

void MainWindowTest::signalEndsTheWindowAndRemovesTheSimulatedBus_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void MainWindowTest::signalEndsTheWindowAndRemovesTheSimulatedBus()
{
    QFETCH(int, signalNumber);
    QTemporaryDir lockDir(QDir::tempPath() + "/teedesk-lock-XXXXXX");
    QVERIFY(lockDir.isValid());
    QProcess program;
    program.start(TEEDESK_APP_PATH, {"--simulate", "bandA", "--lock-dir", lockDir.path()});
    QVERIFY(program.waitForStarted());
    QString bus;
    // The lambda assigns bus as it polls, so the folder found stays available for the check after
    // the program ends.
    QVERIFY(QTest::qWaitFor([&] { return !(bus = BusFolderOf(program.processId())).isEmpty(); }, 30000));
    QVERIFY(QFileInfo::exists(lockDir.filePath("Dravik GOLF.lock")));

    // The signal is sent straight to the child. A normal exit with code 128 plus the signal, such
    // as 143 for SIGTERM (15), shows the program caught it and quit by itself.
    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signalNumber);
    // Only the last line of standard error is compared, so earlier output cannot disturb the
    // check.
    QCOMPARE(program.readAllStandardError().trimmed().split('\n').last(),
             QByteArray("teedesk: stopped by ") + QuitOnSignal::Name(signalNumber));
    // The simulated bus folder and the lock file must both be removed on the way out.
    QVERIFY2(!QFileInfo::exists(bus), qPrintable(bus));
    QVERIFY(!QFileInfo::exists(lockDir.filePath("Dravik GOLF.lock")));
}

void MainWindowTest::signalEndsEveryLoopAModalOneToo()
{
    QuitOnSignal quitOnSignal;
    // The spy counts emissions, which must total one even though two loops are running.
    QSignalSpy received(&quitOnSignal, &QuitOnSignal::signalReceived);
    bool innerEnded = false;
    QEventLoop outer;
    // A guard only: the signal must end both loops long before it.
    QTimer::singleShot(30000, &outer, &QEventLoop::quit);
    // The modal dialog runs its own loop inside the outer one. SIGHUP is raised from within that
    // inner loop, and it must end both loops.
    QTimer::singleShot(0, &outer, [&] {
        QDialog modal; // a message box or file dialog waiting for the user
        QTimer::singleShot(0, &modal, [] { std::raise(SIGHUP); });
        modal.exec();
        innerEnded = true;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    outer.exec();
    QVERIFY(innerEnded);
    // Reaching the thirty-second guard would mean the signal did not end the loops.
    QVERIFY(elapsed.elapsed() < 30000);
    QCOMPARE(quitOnSignal.received(), SIGHUP);
    QCOMPARE(received.count(), 1);

    // A box that a page would open on its way out returns at once.
    QDialog late;
    // The accept timer is only a guard; exec must return at once because the quit state from the
    // signal persists.
    QTimer::singleShot(30000, &late, &QDialog::accept);
    elapsed.restart();
    late.exec();
    QVERIFY(elapsed.elapsed() < 30000);

    // The application's loops again, for whatever runs after this test.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

void MainWindowTest::heldWatchSaysItIsInUse()
{
    // The same backend, given Busy, stands for a watch that another program holds open.
    DeniedBackend held(teedesk::HidOpenError::Busy);
    RecordedMessageBoxes messages;
    CTeeDeskDlg dialog(held);
    dialog.SetDialogs(nullptr, &messages);
    dialog.show();
    QVERIFY(QTest::qWaitFor([&] { return dialog.link().lastOpenError() == teedesk::HidOpenError::Busy; }, 10000));

    dialog.playDataPage()->button()->click();
    QCOMPARE(messages.messages().size(), 1);
    // The whole text is compared exactly: the usual connection text, a blank line, then the in-use
    // notice with the device path.
    QCOMPARE(messages.messages().first().text,
             QStringLiteral("端末とUSBの接続を確認してください\n\nthe watch at /dev/hidraw7 is in use by another program"));
}

// QTEST_MAIN creates a full application with GUI, which the windows, focus and accessibility
// checks need.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
