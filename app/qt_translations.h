#pragma once

class QCoreApplication;

namespace morvane {

// Qt's own texts (message box buttons, file dialogs) in Korean whatever the system's locale, as
// the rest of the interface is: Qt's in another language would mix two languages in one box.
// Korean also becomes the default locale, for the calendar's month and day names. True when the
// translations were loaded.
bool LoadQtTranslations(QCoreApplication &application);

} // namespace morvane
