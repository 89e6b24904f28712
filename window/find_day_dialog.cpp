/*
 * Turns the date picked in a calendar into an episode title and address, and hands that address to
 * the session to play, download, copy or check. The calendar's selection is the one stored choice:
 * day() reads it, and refresh() derives both fields from it. Picking another day refreshes through
 * the calendar's signal, while the play, download and copy buttons go through run(), which also
 * reports errors. The check writes its outcome into a label of the dialog, where it stays until
 * the next refresh.
 */
#include "window/find_day_dialog.h"

#include "feed/title_date.h"
#include "platform/report_errors.h"
#include "session/episode_session.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

namespace {

QPushButton *commandButton(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAutoDefault(false); // Enter in the calendar must not start a command
    return b;
}

} // namespace

FindDayDialog::FindDayDialog(EpisodeSession &session, Prompts &prompts, QWidget *parent)
    : QDialog(parent), session_(session), prompts_(prompts)
{
    setWindowTitle(QStringLiteral("날짜로 찾기"));

    calDay = new QCalendarWidget(this);
    // Month and day names in the language of the rest of the window, whatever the system's.
    calDay->setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    calDay->setGridVisible(true);
    // Qt leaves the calendar's parts without names: a screen reader would hear "table" and
    // two unnamed buttons. Qt's object names for those parts find them.
    if (auto *days = calDay->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview")))
        days->setAccessibleName(QStringLiteral("날짜"));
    if (auto *back = calDay->findChild<QWidget *>(QStringLiteral("qt_calendar_prevmonth")))
        back->setAccessibleName(QStringLiteral("이전 달"));
    if (auto *on = calDay->findChild<QWidget *>(QStringLiteral("qt_calendar_nextmonth")))
        on->setAccessibleName(QStringLiteral("다음 달"));
    lblTitle = new QLabel(this);
    lblTitle->setTextFormat(Qt::PlainText);
    ledtAddress = new QLineEdit(this);
    ledtAddress->setReadOnly(true);
    ledtAddress->setMinimumWidth(360);
    auto *lblAddress = new QLabel(QStringLiteral("주소(&A):"), this);
    // The buddy makes Alt+A in the caption move the focus to the address field, which can still be
    // selected and copied from while read-only.
    lblAddress->setBuddy(ledtAddress);
    lblCheck = new QLabel(this);
    lblCheck->setTextFormat(Qt::PlainText); // it carries the server's words
    lblCheck->setWordWrap(true);

    btnPlay = commandButton(QStringLiteral("재생"), this);
    btnDownload = commandButton(QStringLiteral("다운로드"), this);
    btnCopy = commandButton(QStringLiteral("주소복사"), this);
    btnCheck = commandButton(QStringLiteral("있는지 확인"), this);
    btnClose = commandButton(QStringLiteral("닫기"), this);

    const std::pair<QWidget *, const char16_t *> names[] = {
        {calDay, u"calDay"},     {lblTitle, u"lblTitle"}, {ledtAddress, u"ledtAddress"},
        {lblCheck, u"lblCheck"}, {btnPlay, u"btnPlay"},   {btnDownload, u"btnDownload"},
        {btnCopy, u"btnCopy"},   {btnCheck, u"btnCheck"}, {btnClose, u"btnClose"},
    };
    for (const auto &[widget, name] : names)
        widget->setObjectName(QString::fromUtf16(name));

    auto *fields = new QGridLayout;
    fields->addWidget(lblAddress, 0, 0);
    fields->addWidget(ledtAddress, 0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnPlay);
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnCheck);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *rows = new QVBoxLayout(this);
    rows->addWidget(calDay);
    rows->addWidget(lblTitle);
    rows->addLayout(fields);
    rows->addWidget(lblCheck);
    rows->addLayout(buttons);

    connect(calDay, &QCalendarWidget::selectionChanged, this, &FindDayDialog::refresh);
    connect(btnPlay, &QPushButton::clicked, this, [this] {
        // The title is worked out at the click, from the same selection that run() has just
        // refreshed the address from, so the two name the same day.
        run([this](const QString &address) { session_.playAddress(address, DayTitle(day())); });
    });
    connect(btnDownload, &QPushButton::clicked, this, [this] {
        run([this](const QString &address) {
            if (!session_.refuseWhileDownloading())
                session_.downloadAddress(address);
        });
    });
    connect(btnCopy, &QPushButton::clicked, this,
            [this] { run([this](const QString &address) { session_.copyAddress(address); }); });
    connect(btnCheck, &QPushButton::clicked, this, &FindDayDialog::btnCheckClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last because it fills the labels and the address field, which must exist by then.
    chooseToday();
}

void FindDayDialog::chooseToday()
{
    const QDate today = QDate::currentDate();
    // The limit moves before the selection, since the calendar clamps a selected date to its
    // maximum. In a dialog kept open past midnight, the old limit would turn the new today back
    // into yesterday.
    calDay->setMaximumDate(today);
    calDay->setSelectedDate(today);
    // Called directly because the calendar emits selectionChanged only when the date differs: a
    // new calendar already stands on today, and the fields would stay empty.
    refresh();
}

QDate FindDayDialog::day() const
{
    return calDay->selectedDate();
}

QString FindDayDialog::address() const
{
    return session_.dayAddress(day());
}

void FindDayDialog::refresh()
{
    lblTitle->setText(DayTitle(day()));
    ledtAddress->setText(address());
    // Setting the text leaves the cursor at its end, which would scroll a long address to its
    // tail; this shows it from the start.
    ledtAddress->setCursorPosition(0);
    // A check result holds only for the address it was asked about, so it goes whenever the
    // address is set again.
    lblCheck->clear();
}

void FindDayDialog::run(const std::function<void(const QString &)> &command)
{
    refresh();
    // As for the main window's buttons: nothing raised here may cross Qt's event loop.
    ReportErrors(prompts_, [this, &command] { command(ledtAddress->text()); });
}

void FindDayDialog::btnCheckClick()
{
    refresh();
    // Restoring in the destructor keeps Qt's stack of override cursors balanced even when the
    // request leaves by an exception.
    struct WaitCursor
    {
        WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    };
    std::optional<EpisodeSession::HeadFailure> failure;
    {
        // The inner block ends the wait cursor as soon as the answer is in, before the outcome is
        // shown.
        WaitCursor wait;
        failure = session_.headFailure(ledtAddress->text());
    }
    const QString title = DayTitle(day());
    // An empty failure means the file was found. Title and failure text go into one arg() call,
    // which fills both places in a single pass: a "%1" inside the server's words stays as it is.
    if (!failure)
        lblCheck->setText(QStringLiteral("%1 파일이 있습니다.").arg(title));
    else if (failure->answered) // the server is there: only the file is not
        lblCheck->setText(
            QStringLiteral("서버에 %1 파일이 없습니다.\n%2").arg(title, failure->text));
    else
        lblCheck->setText(QStringLiteral("%1 파일이 없거나 인터넷이 연결되지 않았습니다.\n%2")
                              .arg(title, failure->text));
}

} // namespace morvane
