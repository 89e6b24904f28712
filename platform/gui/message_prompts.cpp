/*
 * Puts the program's questions and notices on modal Qt dialogs and turns what the user did into
 * plain return values. The message boxes go through run, which sets their text format and buttons
 * in one place, while files, folders and numbers use Qt's own dialogs. Each call blocks in a
 * nested event loop until the dialog closes, so it belongs on the GUI thread, and other events may
 * run before it returns.
 */
#include "platform/gui/message_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace morvane {

namespace {

QMessageBox::Icon toBoxIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    case Prompts::Icon::Error:
        return QMessageBox::Critical;
    case Prompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Outside text (titles, addresses, server messages) must never be read as markup.
int run(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // Escape or the window's close button then counts as No, even where Yes is the default button.
    if (buttons & QMessageBox::No)
        box.setEscapeButton(QMessageBox::No);
    return box.exec();
}

} // namespace

void MessagePrompts::showMessage(const QString &text)
{
    run(QApplication::activeWindow(), QMessageBox::NoIcon, appTitle_, text, QMessageBox::Ok,
        QMessageBox::Ok);
}

Prompts::Answer MessagePrompts::question(const QString &text, const QString &caption, Icon icon,
                                         bool defaultNo)
{
    const int r = run(nullptr, toBoxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No,
                      defaultNo ? QMessageBox::No : QMessageBox::Yes);
    // Only an explicit Yes counts; a dismissed box comes back as No.
    return r == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void MessagePrompts::information(const QString &text, const QString &caption)
{
    run(nullptr, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

Prompts::Answer MessagePrompts::confirm(QWidget *parent, const QString &text, Icon icon)
{
    const int r = run(parent, toBoxIcon(icon), appTitle_, text, QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::Yes);
    return r == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void MessagePrompts::error(const QString &text)
{
    run(QApplication::activeWindow(), QMessageBox::Critical, appTitle_, text, QMessageBox::Ok,
        QMessageBox::Ok);
}

QString MessagePrompts::saveFileName(QWidget *parent, const QString &initialDir,
                                     const QString &fileName, const QString &filter)
{
    QFileDialog dialog(parent, QString(), DialogFolder(initialDir), filter);
    PrepareSaveDialog(dialog, fileName);
    // A cancelled dialog gives an empty string, which the caller must take as "no file".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void MessagePrompts::PrepareSaveDialog(QFileDialog &dialog, const QString &fileName)
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as a new file's does not.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The command asks about overwriting itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(fileName);
}

QString MessagePrompts::DialogFolder(const QString &wanted)
{
    // Returned before QDir sees it, since QDir would turn an empty path into the current folder.
    if (wanted.isEmpty())
        return wanted;
    QString path = QDir::cleanPath(QDir(wanted).absolutePath());
    // Climbs one level at a time: for "/a/b/c" where only "/a" exists, it tries "/a/b" and then
    // stops at "/a". A root is its own parent, so a root that is no folder, such as an absent
    // drive, ends the climb at the home folder.
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            return QDir::homePath();
        path = up;
    }
    return path;
}

QString MessagePrompts::chooseFolder(QWidget *parent, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

std::optional<int> MessagePrompts::number(QWidget *parent, const QString &text, int value, int min,
                                          int max)
{
    bool ok = false;
    // The returned number alone cannot tell a cancel from a choice, so ok decides between nullopt
    // and a value; the 1 is the step of the spin box.
    const int chosen = QInputDialog::getInt(parent, appTitle_, text, value, min, max, 1, &ok);
    if (!ok)
        return std::nullopt;
    return chosen;
}

} // namespace morvane
