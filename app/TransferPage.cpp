#include "TransferPage.h"

#include "CButtonST.h"
#include "CTextProgressCtrl.h"
#include "ConnectionState.h"
#include "ConnectionTrouble.h"
#include "DeviceLink.h"
#include "MessageBoxes.h"
#include "PermissionHint.h"
#include "Pictures.h"
#include "TransferHost.h"
#include "WindowDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

const char* const TransferPage::kTextNoSuchFolder = "フォルダ「%1」がありません。\nフォルダを確認してください。";
const char* const TransferPage::kTextReplaceFile = "「%1」は既にあります。\n置き換えますか？";

TransferPage::TransferPage(const TransferPageValues& values, const PageServices& services, QWidget* parent)
    : QWidget(parent), m_values(values), m_btnStart(new CButtonST(this)), m_description(new QLabel(this)),
      m_services(services)
{
    m_btnStart->EnableBorder(false);
    m_btnStart->EnableFlat(true);
    // The focus is shown, so that Space after a tab change is seen to press this button.
    m_btnStart->EnableFocusWhenFlat(true);
    m_btnStart->setAccessibleName(QString::fromUtf8(values.buttonName));
    // The page is given the focus on a tab change; its button is what takes it.
    setFocusProxy(m_btnStart);
    SetPair(g_bDeviceConnected != 0);
    m_bConnected = g_bDeviceConnected.load();

    m_btnStart->setGeometry(18, 43, 140, 134);
    m_description->setGeometry(165, 43, 504, 134);
    m_description->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_description->setLineWidth(1);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_description->setWordWrap(true);
    m_description->setText(QString::fromUtf8(values.description));
    m_btnStart->setAccessibleDescription(m_description->text().simplified());
    m_description->setFont(services.font);

    connect(m_btnStart, &QAbstractButton::clicked, this, &TransferPage::OnClicked);
    connect(&m_timer, &QTimer::timeout, this, &TransferPage::OnTimer);
    m_timer.start(kTimerPeriod);
}

TransferPage::~TransferPage()
{
    m_timer.stop();
}

void TransferPage::SetTimerPeriod(std::chrono::milliseconds period)
{
    m_timer.start(period);
}

FileDialogs& TransferPage::fileDialogs() const
{
    return m_services.dialogs.fileDialogs();
}

MessageBoxes& TransferPage::messageBoxes() const
{
    return m_services.dialogs.messageBoxes();
}

void TransferPage::SetPair(bool connected)
{
    const ButtonPictures& p = m_values.pictures;
    m_shown = connected ? std::pair{p.connectedHover, p.connectedRest}
                        : std::pair{p.disconnectedHover, p.disconnectedRest};
    m_btnStart->SetImagePair(PictureImage(m_shown.first), CButtonST::Cyan(), PictureImage(m_shown.second),
                             CButtonST::Cyan());
}

void TransferPage::SetSingle(int picture)
{
    m_shown = {picture, 0};
    m_btnStart->SetImagePair(PictureImage(picture), CButtonST::Cyan());
}

void TransferPage::RestoreButton()
{
    // The timer may have seen the watch go while the page was busy; the pair says so.
    SetPair(connected());
    m_btnStart->setEnabled(true);
    // Disabling it passed the focus on; a keyboard user gets it back where it was.
    if (m_bRefocus && isVisible())
        m_btnStart->setFocus(Qt::OtherFocusReason);
    m_bRefocus = false;
}

void TransferPage::OnTimer()
{
    OnTimerWork();
    const int now = g_bDeviceConnected.load();
    if (now != m_bConnected.load()) {
        if (now == 0)
            OnDisconnected();
        SetPair(now != 0);
        m_bConnected = now;
    }
}

QString TransferPage::ConnectionMessage() const
{
    QString text = QString::fromUtf8(teedesk::kTextCheckConnection);
    // A watch that is there but may not be opened: say how to let this user open it.
    const teedesk::DeviceLink& link = m_services.link();
    const std::string hint = link.lastOpenError() == teedesk::HidOpenError::AccessDenied
                                 ? teedesk::PermissionHint(link.lastOpenFailurePath())
                                 : std::string();
    if (!hint.empty())
        text += QStringLiteral("\n\n") + QString::fromStdString(hint);
    else if (const std::string trouble = teedesk::ConnectionTrouble(link); !trouble.empty())
        text += QStringLiteral("\n\n") + QString::fromStdString(trouble); // held by another program, say
    return text;
}

void TransferPage::OnClicked()
{
    m_services.progress.SetPos(0);
    m_services.progress.setText(QString());

    if (!connected()) {
        SetSingle(m_values.pictures.notConnected);
        messageBoxes().Show(this, ConnectionMessage(), QStringLiteral(" "), teedesk::MessageIcon::None);
        SetPair(connected()); // the timer may have changed it while the message was up
        return;
    }

    SetSingle(m_values.pictures.working);
    m_bRefocus = m_btnStart->hasFocus();
    m_btnStart->setEnabled(false);
    OnStart();
}

bool TransferPage::StartWorker(TransferRunner::Work work, TransferRunner::Finished finished)
{
    TransferRunner::Page page{*this, [this] { return connected(); }, [this] { RestoreButton(); }};
    if (m_services.runner.Start(m_services.link(), std::move(page), std::move(work), std::move(finished)))
        return true;
    RestoreButton();
    return false;
}

bool TransferPage::FolderExists(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    // Saving there would end the import at once with nothing to show for it.
    messageBoxes().Show(this, QString::fromUtf8(kTextNoSuchFolder).arg(QDir::toNativeSeparators(folder)),
                        QStringLiteral(" "), teedesk::MessageIcon::None);
    return false;
}

std::optional<QString> TransferPage::ChooseFileToOpen(const QString& title, const QList<FileFilter>& filters)
{
    for (;;) {
        const std::optional<QString> path = fileDialogs().GetOpenFileName(this, title, filters);
        if (!path || FolderExists(*path))
            return path;
    }
}

std::optional<QString> TransferPage::ChooseFileToSave(const QString& presetName, const QList<FileFilter>& filters)
{
    QString preset = presetName;
    for (;;) {
        const std::optional<QString> path = fileDialogs().GetSaveFileName(this, preset, filters);
        if (!path)
            return path;
        const QFileInfo chosen(*path);
        preset = chosen.fileName();
        if (!FolderExists(*path))
            continue;
        // The system dialog asks nothing (FileDialogs), so this is the one question.
        if (!(chosen.exists() || chosen.isSymLink()) || chosen.isDir())
            return path;
        if (messageBoxes().Ask(this, QString::fromUtf8(kTextReplaceFile).arg(chosen.fileName()), QStringLiteral(" ")))
            return path;
        preset = *path; // back in the folder the user was in
    }
}
