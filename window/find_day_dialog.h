#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;

namespace morvane {

class EpisodeSession;
class Prompts;

// Any day's episode, the days the feed no longer or not yet lists included: the address that the
// template makes from a date, with the session's own play, download and copy commands.
class FindDayDialog : public QDialog
{
    Q_OBJECT
public:
    FindDayDialog(EpisodeSession &session, Prompts &prompts, QWidget *parent = nullptr);

    // Today chosen, and no day after it.
    void chooseToday();
    QDate day() const;
    // The chosen day's address with the template as it is now.
    QString address() const;
    // Shows the chosen day's title and address anew, as after a change of the template.
    void refresh();

private:
    // Each has its name here as its object name, which tests find it by.
    QCalendarWidget *calDay = nullptr;
    QLabel *lblTitle = nullptr;
    QLineEdit *ledtAddress = nullptr;
    QLabel *lblCheck = nullptr;
    QPushButton *btnPlay = nullptr;
    QPushButton *btnDownload = nullptr;
    QPushButton *btnCopy = nullptr;
    QPushButton *btnCheck = nullptr;
    QPushButton *btnClose = nullptr;

    void btnCheckClick();
    // Each command acts on the address shown, refreshed first: the template may have changed.
    void run(const std::function<void(const QString &)> &command);

    EpisodeSession &session_;
    Prompts &prompts_; // the error report
};

} // namespace morvane
