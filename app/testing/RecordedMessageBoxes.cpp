/*
 * Notes every message and question instead of showing it; questions get scripted answers.
 */
#include "RecordedMessageBoxes.h"

void RecordedMessageBoxes::Show(QWidget* owner, const QString& text, const QString& caption,
                                teedesk::MessageIcon icon)
{
    m_messages.append({owner, text, caption, icon});
    if (whileShown)
        whileShown(m_messages.last());
}

bool RecordedMessageBoxes::Ask(QWidget* owner, const QString& text, const QString& caption)
{
    m_questions.append({owner, text, caption, teedesk::MessageIcon::None});
    // Example: answers {true, false} and answer false give true, false, false to three questions.
    if (answers.empty())
        return answer;
    const bool given = answers.front();
    answers.pop_front();
    return given;
}
