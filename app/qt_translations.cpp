#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace morvane {

bool LoadQtTranslations(QCoreApplication &application, const QLocale &locale)
{
    // The program's own texts are Korean whatever the locale; Qt's in another language would
    // mix two languages in one box.
    if (locale.language() != QLocale::Korean)
        return false;
    auto *translator = new QTranslator(&application);
    if (!translator->load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace morvane
