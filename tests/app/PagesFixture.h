#pragma once
// The operation pages' fixture: a simulated watch on a private bus, the main window with
// scripted file dialogs and recorded message boxes, the files each page is given, and what the
// watch or the CSV file should hold afterwards.

#include "CButtonST.h"
#include "CTabBar.h"
#include "CTabCtrl.h"
#include "CTeeDeskDlg.h"
#include "CTextProgressCtrl.h"
#include "ConnectionState.h"
#include "DeviceModel.h"
#include "RecordedMessageBoxes.h"
#include "ScriptedFileDialogs.h"
#include "SimulatedWatch.h"
#include "TestBus.h"
#include "SpinUntil.h"
#include "TransferPage.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using teedesk::MessageIcon;
namespace sim = teedesk::sim;

inline constexpr int kPlayDataTab = 0;
inline constexpr int kCourseTab = 1;
inline constexpr int kFirmwareTab = 2;

// Generous: the sanitizers slow everything down many times.
inline constexpr int kWaitMs = 30000;
inline constexpr std::chrono::milliseconds kShortPeriod{20};

inline const QString kCompleted = QStringLiteral("完了しました。");
inline const QString kNotCompleted = QString::fromUtf8(teedesk::kTextNotCompleted);

enum class Input {
    Good,       // a file that suits the watch; for play data a CSV path that can be written
    Missing,    // a file that does not exist, in an existing folder
    WrongModel, // a file for another model family
    Unwritable, // a CSV path that cannot be created: a folder of that name
};

struct Message {
    QString text;
    QString caption;
    MessageIcon icon;
};

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const std::vector<uint8_t>& bytes);
QByteArray Bytes(const std::vector<uint8_t>& bytes);

Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(sim::Faults)
Q_DECLARE_METATYPE(std::optional<Message>)

class PagesFixture : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    // A data table of one row per operation page, in the column "tab".
    static void OperationPageRows();

    // The socket bus on Linux, the bus inside the process on Windows.
    std::unique_ptr<teedesk::test::TestBus> m_bus;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<teedesk::HidBackend> m_backend;
    std::unique_ptr<sim::SimulatedWatch> m_watch;
    std::unique_ptr<CTeeDeskDlg> m_dialog;
    ScriptedFileDialogs m_fileDialogs;
    RecordedMessageBoxes m_messages;
    sim::WatchOptions m_options;

    void Plug(uint16_t modelIndex, int sessions = 3, std::chrono::milliseconds replyDelay = {})
    {
        m_options = {};
        m_options.modelIndex = modelIndex;
        m_options.replyDelay = replyDelay;
        if (sessions > 0)
            m_options.sessions = sim::GenerateSessions(20160512, sessions, modelIndex);
        m_watch = m_bus->Watch("watch.hid", m_options);
        QVERIFY(m_watch->Plug());
    }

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

    TransferPage* Page(int tab) const { return static_cast<TransferPage*>(m_dialog->page(tab)); }

    // The watch found and seen by the page.
    bool WaitConnected(int tab) const
    {
        return QTest::qWaitFor([&] { return g_bDeviceConnected == 1 && Page(tab)->connected(); }, kWaitMs);
    }

    void ShowTab(int tab) { m_dialog->tabCtrl()->tabBar()->setCurrentIndex(tab); }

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
    QByteArray Received(int tab, const QString& input) const;
    int CommandCount(uint8_t command) const;
    bool TransferCommandsSent() const;

    void ExpectIdle(int tab, bool connected)
    {
        QCOMPARE(g_bTransferBusy.load(), 0);
        QVERIFY(m_dialog->exitButton()->isEnabled());
        QVERIFY(m_dialog->closeEnabled());
        QVERIFY(!m_dialog->tabCtrl()->selectionChanging());
        QVERIFY(Page(tab)->button()->isEnabled());
        QCOMPARE(Page(tab)->buttonPictures(), Pair(tab, connected));
    }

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
