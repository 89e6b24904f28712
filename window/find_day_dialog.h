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

// Any day's episode, the days the feed no longer or not yet lists included: the address that the
// template makes from a date, with the main window's own play, download and copy commands.
class FindDayDialog : public QDialog
{
    Q_OBJECT
public:
    struct HeadFailure
    {
        QString text;
        bool answered = false; // the server answered, with a status outside 2xx
    };
    struct Commands
    {
        std::function<QString()> urlFormat; // the template in force at the moment of asking
        std::function<void(const QString &address, const QString &title)> play;
        std::function<void(const QString &address)> download;
        std::function<void(const QString &address)> copy;
        // The HEAD request: how it failed, nothing when the address answers.
        std::function<std::optional<HeadFailure>(const QString &address)> headFailure;
    };

    explicit FindDayDialog(Commands commands, QWidget *parent = nullptr);

    // The date as the feed writes it in a title: "(YYYY.MM.DD)".
    static QString DayTitle(QDate day);

    // Today chosen, and no day after it.
    void chooseToday();
    QDate day() const;
    // The chosen day's address with the template as it is now.
    QString address() const;
    // Shows the chosen day's title and address anew, as after a change of the template.
    void refresh();

    QCalendarWidget *calDay = nullptr;
    QLabel *lblTitle = nullptr;
    QLineEdit *ledtAddress = nullptr;
    QLabel *lblCheck = nullptr;
    QPushButton *btnPlay = nullptr;
    QPushButton *btnDownload = nullptr;
    QPushButton *btnCopy = nullptr;
    QPushButton *btnCheck = nullptr;
    QPushButton *btnClose = nullptr;

private:
    void btnCheckClick();
    // Each command acts on the address shown, refreshed first: the template may have changed.
    void run(const std::function<void(const QString &)> &command);

    Commands commands_;
};

} // namespace morvane
