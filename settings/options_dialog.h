#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace morvane {

class Prompts;
struct Settings;

// The preferences dialog: eight of the ten settings (all but the window position). Created once
// at start and reused; it keeps whatever the user left in it until the next fill. It never
// touches the settings itself: the main window fills it, runs it and copies the values back.
class TfrmOptions : public QDialog
{
    Q_OBJECT
public:
    // `mainWindow` owns the dialog and is what it is centred over.
    TfrmOptions(Prompts &prompts, QWidget *mainWindow);

    // Every control from `settings`. The icon boxes are set without OnClickDisplayIcon, so an
    // old pair of states left from an earlier showing cannot bring up the message.
    void fill(const Settings &settings);
    // The dialog's values into `settings`, all but the feed address, which the caller compares
    // and stores itself before anything else.
    void store(Settings &settings) const;

    // The feed address as typed, which the caller compares with the one in force.
    QString feedAddress() const;
    // Why the taskbar choice has no effect here, as the box's tooltip.
    void setTaskbarNote(const QString &note);

    // Both icon boxes, on every change of either (mouse, keyboard, accessibility action, code):
    // at least one of them stays checked; `sender` is checked again, with a message.
    void OnClickDisplayIcon(QCheckBox *sender);
    // The folder chooser for the download folder; the choice only goes into the edit.
    void btnDownPathClick();

    // Centred over the main window at every showing, wherever it or the dialog was moved.
    void setVisible(bool visible) override;

protected:
    // Escape is not a way out: no button is the cancel button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Each has its name here as its object name, which tests find it by.
    QGroupBox *grbRSS = nullptr;
    QLabel *ledtRSSLabel = nullptr;
    QLineEdit *ledtRSS = nullptr;
    QLabel *ledtDownURLFmtLabel = nullptr;
    QLineEdit *ledtDownURLFmt = nullptr;

    QGroupBox *GroupBox1 = nullptr;
    QLabel *ledtDownPathLabel = nullptr;
    QLineEdit *ledtDownPath = nullptr;
    QPushButton *btnDownPath = nullptr;
    QCheckBox *chkLastDownPath = nullptr;
    QCheckBox *chkPlayAfterDown = nullptr;

    QGroupBox *grbUI = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *chkTaskBarIcon = nullptr;
    QCheckBox *chkTrayIcon = nullptr;
    QCheckBox *chkSaveLastPosition = nullptr;

    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    Prompts &prompts_;
    // Set while the dialog itself sets the icon boxes: their `toggled` is not the user's change.
    bool settingIconBoxes_ = false;
};

} // namespace morvane
