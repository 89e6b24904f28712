#pragma once

#include "platform/prompts.h"

class QFileDialog;

namespace morvane {

// The prompts on real message boxes and file dialogs.
class MessagePrompts : public Prompts
{
public:
    explicit MessagePrompts(QString appTitle) : appTitle_(std::move(appTitle)) {}

    void showMessage(const QString &text) override;
    Answer question(const QString &text, const QString &caption, Icon icon,
                    bool defaultNo) override;
    void information(const QString &text, const QString &caption) override;
    Answer confirm(QWidget *parent, const QString &text, Icon icon) override;
    void error(const QString &text) override;
    QString saveFileName(QWidget *parent, const QString &initialDir, const QString &fileName,
                         const QString &filter) override;
    QString chooseFolder(QWidget *parent, const QString &title) override;
    std::optional<int> number(QWidget *parent, const QString &text, int value, int min,
                              int max) override;

    // The save dialog's settings, shared with the tests that open it for real.
    static void PrepareSaveDialog(QFileDialog &dialog, const QString &fileName);
    // Where the save dialog opens for a wanted folder that may have gone: the nearest folder
    // above it that exists (a dialog given a missing folder opens in the current one).
    static QString DialogFolder(const QString &wanted);

private:
    QString appTitle_;
};

} // namespace morvane
