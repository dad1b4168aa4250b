/*
 * The course data page asks for a source file and hands it to WriteCourseImage on a worker thread
 * through the runner.
 */
#include "CDialog2.h"

#include "CourseWriter.h"
#include "FileDialogs.h"
#include "WindowTransferHost.h"


const TransferPageValues CDialog2::kValues = {
    {141, 140, 148, 153, 149, 142},
    1125,
    "\n LINKORAのゴルフ場データをアップデートします。\n アップデートには約10分かかります。\n"
    " 書き込み中はUSBケーブルを抜かないでください。\n データが破損する恐れがあります。",
    "ゴルフ場データのアップデート",
};

CDialog2::CDialog2(const PageServices& services, QWidget* parent) : TransferPage(kValues, services, parent) {}

QList<FileFilter> CDialog2::Filters()
{
    return {{QStringLiteral("Golf Files(*.dat)"), QStringLiteral("*.dat")},
            {QStringLiteral("Golf Files(*.gof, *.gol)"), QStringLiteral("*.gof, *.gol")},
            {QStringLiteral("Bin Files(*.bin)"), QStringLiteral("*.bin")},
            {QStringLiteral("All File(*.*)"), QStringLiteral("*.*")}};
}

void CDialog2::OnStart()
{
    // Cleared first so that a cancelled dialog leaves no earlier path in coursePath().
    m_szCoursePath.clear();
    const std::optional<QString> path = ChooseFileToOpen(QStringLiteral("開く"), Filters());
    // On cancel nothing starts and the page's button is given back.
    if (!path) {
        RestoreButton();
        return;
    }
    m_szCoursePath = *path;
    // The path is copied into the lambda as a std::string because the worker runs after OnStart
    // returns.
    StartWorker([file = path->toStdString()](WindowTransferHost& host) {
        return teedesk::WriteCourseImage(host.link(), file, host);
    });
}
