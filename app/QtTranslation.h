#pragma once
// Qt's own texts (OK, Cancel, Yes, No, the file dialogs) in Japanese, like every other text of
// the window, whatever the desktop's language.

#include <QString>

// The translation file Qt's Japanese texts come from; it need not exist.
QString QtJapaneseTranslationFile();

// Loads it into the running application. False, leaving Qt's English, when it is missing.
bool InstallQtJapaneseTranslation();
