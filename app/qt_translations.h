#pragma once

#include <QLocale>

class QCoreApplication;

namespace morvane {

// Loads Qt's own Korean texts (message box buttons, file dialogs) when `locale` is Korean, so
// they match the rest of the window. True when they were loaded.
bool LoadQtTranslations(QCoreApplication &application, const QLocale &locale);

} // namespace morvane
