#pragma once

#include "platform/gui/prompts.h"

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

    // The save dialog's settings, shared with the tests that open it for real.
    static void PrepareSaveDialog(QFileDialog &dialog, const QString &fileName);

private:
    QString appTitle_;
};

} // namespace morvane
