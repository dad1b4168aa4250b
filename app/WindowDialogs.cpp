/*
 * Hands out the pages' file dialogs and message boxes, preferring the pointers given to Set over
 * the system instances built in the constructor.
 */
#include "WindowDialogs.h"

#include "SystemFileDialogs.h"
#include "SystemMessageBoxes.h"

WindowDialogs::WindowDialogs()
    : m_systemFileDialogs(std::make_unique<SystemFileDialogs>()),
      m_systemMessageBoxes(std::make_unique<SystemMessageBoxes>())
{
}

WindowDialogs::~WindowDialogs() = default;

FileDialogs& WindowDialogs::fileDialogs() const
{
    // Each getter falls back on its own, so Set may replace only one by passing null for the
    // other.
    return m_fileDialogs ? *m_fileDialogs : *m_systemFileDialogs;
}

MessageBoxes& WindowDialogs::messageBoxes() const
{
    return m_messageBoxes ? *m_messageBoxes : *m_systemMessageBoxes;
}

void WindowDialogs::Set(FileDialogs* fileDialogs, MessageBoxes* messageBoxes)
{
    m_fileDialogs = fileDialogs;
    m_messageBoxes = messageBoxes;
}
