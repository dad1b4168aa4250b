#include "CDialog6.h"

#include "CTextProgressCtrl.h"
#include "ConnectionState.h"
#include "FileDialogs.h"
#include "PlayDataDownload.h"
#include "UtcTime.h"
#include "WindowTransferHost.h"

#include <QDir>

#include <ctime>
#include <memory>

const TransferPageValues CDialog6::kValues = {
    {138, 137, 151, 150, 152, 139},
    1128,
    "\n LINKORAに保存したプレーデータをPCに取り込みます。",
    "プレーデータの取り込み",
};

const char* const CDialog6::kTextNoPlayData = "プレーデータがありません。";

CDialog6::CDialog6(const PageServices& services, QWidget* parent) : TransferPage(kValues, services, parent) {}

QList<FileFilter> CDialog6::Filters()
{
    return {{QStringLiteral("CSV Files(*.csv)"), QStringLiteral("*.csv")},
            {QStringLiteral("All File(*.*)"), QStringLiteral("*.*")}};
}

void CDialog6::OnStart()
{
    m_nSessionCount = 0;
    // On this thread, before the dialog: the answer decides whether there is a dialog at all.
    const std::optional<uint32_t> count = teedesk::CountSessions(services().link());
    if (!count) {
        RestoreButton();
        return;
    }
    m_nSessionCount = *count;
    if (m_nSessionCount == 0) {
        RestoreButton();
        services().progress.SetPos(100);
        services().progress.setText(QString::fromUtf8(kTextNoPlayData));
        return;
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    teedesk::UtcTime::LocalFields(now, local);
    // The dialog opens in the current folder; the preset names nothing there yet.
    const QString preset = QString::fromStdString(
        teedesk::FreePresetCsvFileName(QDir::currentPath().toStdString(), local));

    m_strCsvPath.clear();
    const std::optional<QString> path = ChooseFileToSave(preset, Filters());
    if (!path) {
        RestoreButton();
        return;
    }
    m_strCsvPath = *path;
    const uint32_t sessions = m_nSessionCount;
    // Filled by the worker, read here once it has ended.
    auto summary = std::make_shared<teedesk::DownloadSummary>();
    StartWorker(
        [file = path->toStdString(), sessions, summary](WindowTransferHost& host) {
            teedesk::DownloadEnvironment environment;
            // The watch's own flag, as the watcher keeps it; none once the window is going.
            environment.deviceConnected = [&host] { return !host.ending() && g_bDeviceConnected != 0; };
            return teedesk::DownloadPlayData(host.link(), file, sessions, host, environment, summary.get());
        },
        [this, csvPath = *path, sessions, summary](const teedesk::TransferResult& result) {
            // A file that lacks a session or stops short is no finished import: the worker has
            // said why, and nothing here may look like completion.
            const bool complete = result.completed && !summary->writeFailed && summary->sessionsWritten == sessions;
            emit importFinished(csvPath, complete);
        });
}
