/*
 * Runs QFileDialog for opening and saving; each kind keeps the folder of its last chosen file for
 * the object's life and starts there while it exists, else in the constructor's first folder,
 * which defaults to documents or home. Both share Run, which updates the folder only on a choice.
 */
#include "SystemFileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The chosen file; its folder becomes `lastFolder`. A cancelled dialog leaves it as it was.
std::optional<QString> Run(QFileDialog& dialog, QString& lastFolder)
{
    // Cancelling, or accepting with no file, returns nothing and keeps lastFolder.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    lastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

} // namespace

SystemFileDialogs::SystemFileDialogs(const QString& firstFolder)
    : m_firstFolder(firstFolder.isEmpty() ? DocumentsFolder() : firstFolder)
{
}

QString SystemFileDialogs::DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location can be empty or missing on disk; home is the fallback.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString SystemFileDialogs::StartFolder(const QString& lastFolder) const
{
    // Checked on each call, since the folder may have been removed since.
    return !lastFolder.isEmpty() && QFileInfo(lastFolder).isDir() ? lastFolder : m_firstFolder;
}

// Description "Data" with patterns "*.gof, *.gol" gives "Data (*.gof *.gol)"; empty pieces from
// leading or trailing separators are dropped.
QStringList SystemFileDialogs::NameFilters(const QList<FileFilter>& filters)
{
    // "*.gof, *.gol" would otherwise give the pattern "*.gof," that matches no file.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QStringList nameFilters;
    for (const FileFilter& filter : filters)
        nameFilters << QStringLiteral("%1 (%2)").arg(
            filter.description, filter.patterns.split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' ')));
    return nameFilters;
}

std::optional<QString> SystemFileDialogs::GetOpenFileName(QWidget* owner, const QString& title,
                                                          const QList<FileFilter>& filters)
{
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a typed name that does not exist is taken
    // The patterns stay out of the shown filter text.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFilters(filters));
    dialog.setDirectory(StartFolder(m_lastOpenFolder));
    return Run(dialog, m_lastOpenFolder);
}

std::optional<QString> SystemFileDialogs::GetSaveFileName(QWidget* owner, const QString& presetName,
                                                          const QList<FileFilter>& filters)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog asks nothing before overwriting; callers that want a question ask it themselves.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFilters(filters));
    dialog.setDirectory(StartFolder(m_lastSaveFolder));
    dialog.selectFile(presetName); // a path here chooses its own folder
    return Run(dialog, m_lastSaveFolder);
}
