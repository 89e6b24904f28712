#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget; // only a pointer: the interface itself needs no widget

namespace morvane {

// Every question or message the program puts to the user goes through here, so tests can
// answer them. Texts are always shown as plain text: they carry titles, addresses and server
// messages from outside.
class Prompts
{
public:
    enum class Icon { None, Information, Warning, Question, Error };
    enum class Answer { Yes, No };

    virtual ~Prompts() = default;

    // A plain message with OK, titled with the application title.
    virtual void showMessage(const QString &text) = 0;
    // A Yes/No box with its own caption and no owner; `defaultNo` makes No the default button.
    virtual Answer question(const QString &text, const QString &caption, Icon icon,
                            bool defaultNo = false) = 0;
    // A box with OK, its own caption and icon (the copy confirmation).
    virtual void information(const QString &text, const QString &caption) = 0;
    // The typed dialog: Yes/No with the icon of its type, owned by `parent`.
    virtual Answer confirm(QWidget *parent, const QString &text, Icon icon) = 0;
    // The error report: error icon, OK, the application title.
    virtual void error(const QString &text) = 0;
    // A save-file dialog; empty when cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &initialDir,
                                 const QString &fileName, const QString &filter) = 0;
    // A folder chooser; empty when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &title) = 0;
    // A whole number from `min` to `max`, `value` offered; none when cancelled.
    virtual std::optional<int> number(QWidget *parent, const QString &text, int value, int min,
                                      int max) = 0;
};

} // namespace morvane
