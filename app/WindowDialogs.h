#pragma once
// The file dialogs and message boxes the window's pages show: the system's, unless tests or
// the screenshot run have put in their own.

#include <memory>

class FileDialogs;
class MessageBoxes;

class WindowDialogs {
public:
    WindowDialogs();
    ~WindowDialogs();

    FileDialogs& fileDialogs() const;
    MessageBoxes& messageBoxes() const;
    // Not owned; null gives the system's back.
    void Set(FileDialogs* fileDialogs, MessageBoxes* messageBoxes);

private:
    std::unique_ptr<FileDialogs> m_systemFileDialogs;
    std::unique_ptr<MessageBoxes> m_systemMessageBoxes;
    FileDialogs* m_fileDialogs = nullptr;
    MessageBoxes* m_messageBoxes = nullptr;
};
