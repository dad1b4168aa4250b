#pragma once
// The file dialogs the user sees. Each kind (open, save) starts in the folder it was last left
// in during this run, and at first in the user's documents folder, never in the folder the
// program happened to be started from. Nothing is kept beyond the run.

#include "FileDialogs.h"

class SystemFileDialogs : public FileDialogs {
public:
    // `firstFolder` is where a dialog starts before the user has chosen anything; empty: the
    // documents folder.
    explicit SystemFileDialogs(const QString& firstFolder = QString());

    std::optional<QString> GetOpenFileName(QWidget* owner, const QString& title,
                                           const QList<FileFilter>& filters) override;
    std::optional<QString> GetSaveFileName(QWidget* owner, const QString& presetName,
                                           const QList<FileFilter>& filters) override;

    // The name filters as the dialog takes them: the description as shown, then the patterns
    // split into single ones, which the dialog hides.
    static QStringList NameFilters(const QList<FileFilter>& filters);
    // The documents folder, or the home folder when there is none.
    static QString DocumentsFolder();

private:
    // The folder `lastFolder` names while it still exists, else the first folder.
    QString StartFolder(const QString& lastFolder) const;

    QString m_firstFolder;
    QString m_lastOpenFolder;
    QString m_lastSaveFolder;
};
