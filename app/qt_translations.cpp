/*
 * Installs Qt's Korean catalogue through a translator that the application owns; the default
 * locale is already switched by then and stays Korean on failure.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace morvane {

bool LoadQtTranslations(QCoreApplication &application)
{
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    QLocale::setDefault(korean);
    auto *translator = new QTranslator(&application);
    // Locale, prefix and separator combine into names such as qtbase_ko.qm, looked up in Qt's
    // translations folder.
    if (!translator->load(korean, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace morvane
