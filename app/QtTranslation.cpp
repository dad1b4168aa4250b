/*
 * Loads Qt's Japanese catalogue from Qt's translations folder into the running application, and
 * drops the translator when the file does not load.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
const char* const kCatalogue = "qtbase_ja.qm";
} // namespace

QString QtJapaneseTranslationFile()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QString::fromLatin1(kCatalogue));
}

bool InstallQtJapaneseTranslation()
{
    // Parented to the application object, so a loaded translator is freed with it.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QtJapaneseTranslationFile())) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
