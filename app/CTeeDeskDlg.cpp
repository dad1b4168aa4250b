#include "CTeeDeskDlg.h"

#include "CHyperLink.h"
#include "CTabBar.h"
#include "CTabCtrl.h"
#include "CTextProgressCtrl.h"
#include "ConnectionState.h"
#include "DeviceSession.h"
#include "DialogUnits.h"
#include "MessageBoxes.h"
#include "PageServices.h"
#include "Pictures.h"
#include "RoundViewer.h"
#include "TransferRunner.h"
#include "UiFont.h"
#include "WindowDialogs.h"
#include "pages/CDialog1.h"
#include "pages/CDialog2.h"
#include "pages/CDialog5.h"
#include "pages/CDialog6.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

const char* const CTeeDeskDlg::kCaption = "Dravik LINKORA for LKR-Pin,LK-Band F,LK-Band A";

namespace {

constexpr QSize kTemplateSize(415, 159); // dialog units

const char* const kTabCaptions[] = {"プレーデータ", "コースデータ", "ファームウェアアップデート", "情報"};

} // namespace

CTeeDeskDlg::CTeeDeskDlg(teedesk::HidBackend& backend, const std::string& devicePath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_hIcon(ApplicationIcon()), m_dialogs(std::make_unique<WindowDialogs>())
{
    setWindowTitle(QString::fromUtf8(kCaption));
    setFixedSize(DialogUnitsToPixels(kTemplateSize));
    setWindowIcon(m_hIcon);

    m_font = UiFont(16);
    m_tab = new CTabCtrl(this);
    m_tab->setFont(m_font);
    m_tab->SetItemSize(QSize(40, 21));
    for (int i = 0; i < 4; ++i)
        m_tab->InsertItem(i, QString::fromUtf8(kTabCaptions[i]));

    m_progress = new CTextProgressCtrl(this);
    m_progress->SetRange(0, 100);
    m_progress->setGeometry(13, 270, 510, 25);
    m_progress->setAccessibleName(QStringLiteral("進捗"));

    m_btnExit = new QPushButton(QString::fromUtf8("終了"), this);
    m_btnExit->setAutoDefault(false);
    m_btnExit->setGeometry(573, 271, 135, 23);
    m_btnExit->setFont(m_font);
    connect(m_btnExit, &QPushButton::clicked, this, &QDialog::reject);

    // Created in the template order; they are children of the page strip.
    m_runner = std::make_unique<TransferRunner>(*this, *m_progress, *m_dialogs);
    m_services = std::make_unique<PageServices>([this]() -> teedesk::DeviceLink& { return link(); }, *m_runner,
                                                *m_dialogs, *m_progress, m_font);
    m_dlg1 = new CDialog1(*m_services, m_tab);
    m_dlg2 = new CDialog2(*m_services, m_tab);
    m_dlg5 = new CDialog5(m_font, m_tab);
    m_dlg6 = new CDialog6(*m_services, m_tab);
    connect(m_dlg6, &CDialog6::importFinished, this, [this](const QString& csvPath, bool completed) {
        if (!completed)
            return;
        OfferRoundViewer(m_dlg6, csvPath, [this](QWidget* owner, const QString& text) {
            return messageBoxes().Ask(owner, text, QStringLiteral(" ")); // guidance: the empty caption
        });
    });

    m_tab->setGeometry(13, 13, 698, 236);
    // The pictures' transparent corners show the button face; on the pages that face is the
    // colour the page area is painted with, so the pictures sit on the page without a patch.
    QPalette pageColours = m_tab->palette();
    pageColours.setColor(QPalette::Button, m_tab->PanelColour());
    const QRect pageRect = m_tab->GetClientRect().adjusted(4, 25, -4, -4);
    for (int i = 0; i < 4; ++i) {
        page(i)->setGeometry(pageRect);
        page(i)->setPalette(pageColours);
        page(i)->setVisible(i == 0);
    }
    // Tab goes from the page strip to the shown page's control and then to Exit; hidden
    // pages are passed over.
    QWidget* previous = m_tab->tabBar();
    for (int i = 0; i < 4; ++i) {
        QWidget::setTabOrder(previous, page(i)->focusProxy());
        previous = page(i)->focusProxy();
    }
    QWidget::setTabOrder(previous, m_btnExit);
    m_tab->SetCurSel(0);
    m_tab->selectionChanging = [] { return g_bTransferBusy != 0; };
    connect(m_tab, &CTabCtrl::selectionChanged, this, &CTeeDeskDlg::OnSelChanged);

    // Enter and Escape are taken before any control of this window sees them.
    qApp->installEventFilter(this);

    StartDeviceLink(backend, devicePath);
}

CTeeDeskDlg::~CTeeDeskDlg()
{
    // A running worker still uses the link and the pages.
    m_runner->Shutdown();
    StopDeviceLink();
    // The pages go before the services they were lent, which are members and go next.
    delete m_tab;
    m_tab = nullptr;
}

FileDialogs& CTeeDeskDlg::fileDialogs() const
{
    return m_dialogs->fileDialogs();
}

MessageBoxes& CTeeDeskDlg::messageBoxes() const
{
    return m_dialogs->messageBoxes();
}

void CTeeDeskDlg::SetDialogs(FileDialogs* fileDialogs, MessageBoxes* messageBoxes)
{
    m_dialogs->Set(fileDialogs, messageBoxes);
}

void CTeeDeskDlg::SetPageTimerPeriod(std::chrono::milliseconds period)
{
    m_dlg1->SetTimerPeriod(period);
    m_dlg2->SetTimerPeriod(period);
    m_dlg6->SetTimerPeriod(period);
}

QWidget* CTeeDeskDlg::page(int index) const
{
    switch (index) {
    case 0: return m_dlg6;
    case 1: return m_dlg2;
    case 2: return m_dlg1;
    case 3: return m_dlg5;
    default: return nullptr;
    }
}

void CTeeDeskDlg::OnSelChanged(int index)
{
    QWidget* shown = page(index);
    if (!shown)
        return;
    for (int i = 0; i < 4; ++i)
        if (page(i) != shown)
            page(i)->hide();
    shown->show();
    shown->setFocus();
}

void CTeeDeskDlg::SetExitEnabled(bool enabled) { m_btnExit->setEnabled(enabled); }

void CTeeDeskDlg::SetCloseEnabled(bool enabled) { m_bCloseEnabled = enabled; }

void CTeeDeskDlg::closeEvent(QCloseEvent* event)
{
    if (!m_bCloseEnabled) {
        event->ignore(); // a transfer holds the lock
        return;
    }
    QDialog::closeEvent(event);
}

bool CTeeDeskDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The one exception: Enter on the focused link opens it, as it does in a browser. The
        // link takes the key itself; were it ever to pass it on, the key would reach the page
        // or this window and be swallowed there like any other, so nothing can close or press.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<CHyperLink*>(watched))
            return QDialog::eventFilter(watched, event);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) &&
            static_cast<QWidget*>(watched)->window() == this)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CTeeDeskDlg::StartDeviceLink(teedesk::HidBackend& backend, const std::string& devicePath)
{
    teedesk::DeviceSessionSettings settings;
    settings.devicePath = devicePath;
    m_session = std::make_unique<teedesk::DeviceSession>(backend, settings);
    // Removals are handled on this thread. The session goes before the dialog and waits for a
    // notice being posted, so nothing is posted to a dialog that has gone.
    m_session->Start([this](std::function<void()> handling) {
        QMetaObject::invokeMethod(this, std::move(handling), Qt::QueuedConnection);
    });
}

void CTeeDeskDlg::StopDeviceLink() { m_session.reset(); }

teedesk::DeviceLink& CTeeDeskDlg::link() const { return m_session->link(); }
