#pragma once

#include <QString>

// The system's own file dialog, which Qt shows on Windows in place of its widget: a window of
// this process that Qt does not draw, found among the process's windows and driven through its
// name field and buttons as a user would.
class NativeFileDialog {
public:
    // A file dialog of this process is shown (a window with the dialog's name field).
    static bool Shown();
    // Any other dialog window of this process (a question of the file dialog's own), answered No.
    static bool AnswerOwnBox();
    static QString Name();
    // The name typed into the dialog's name field, then its accept button.
    static void Choose(const QString& path);
    static void Cancel();
};
