#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace morvane {

class NoticeSignals;

// The client of the desktop's notification service (org.freedesktop.Notifications): a notice
// of a download's end with an action that opens the download's folder. Every call is
// asynchronous: without a session bus or a service nothing is shown and nothing waits.
class NotificationClient : public QObject
{
    Q_OBJECT
public:
    // `appIcon` and `desktopEntry` name the program to the service; `openFolder` runs when the
    // user picks the action of one of our notifications.
    NotificationClient(const QString &appIcon, const QString &desktopEntry,
                       std::function<void(const QString &folder)> openFolder,
                       QObject *parent = nullptr);
    ~NotificationClient() override;

    // With one action, "폴더 열기", that opens `folder`.
    void notify(const QString &summary, const QString &body, const QString &folder);
    // Actions of its own ("재생", "다운로드"): each runs once, on the user's pick, and only while
    // the notification is shown. A service without actions shows the text alone.
    struct Action
    {
        QString key;
        QString label;
        std::function<void()> run;
    };
    void notify(const QString &summary, const QString &body, std::vector<Action> actions);

    // From the service's signals; `sender` is the connection that sent them. A notification's
    // action opens its folder once, however often the service repeats it.
    void actionInvoked(uint id, const QString &key, const QString &sender);
    void notificationClosed(uint id, const QString &sender);

private:
    void send(const QString &summary, const QString &body, std::vector<Action> actions);

    QString appIcon_;
    QString desktopEntry_;
    std::function<void(const QString &)> openFolder_;
    std::unique_ptr<NoticeSignals> signals_; // listening from the first notification on
    enum class Markup { Unknown, Asking, Plain, Marked };
    Markup markup_ = Markup::Unknown;
    bool actions_ = true; // the service said it shows actions
    struct Pending
    {
        QString summary, body;
        std::vector<Action> actions;
    };
    std::vector<Pending> waiting_; // until the service has said whether it reads markup
    // Our notifications still shown, oldest first, by the id their service gave them, with
    // their folders; a service that never says one closed cannot make the list grow.
    static constexpr std::size_t kKeptIds = 32;
    struct Shown
    {
        uint id;
        std::vector<Action> actions;
    };
    std::deque<Shown> shown_;
    QString server_; // the unique name of the service that shows them
};

} // namespace morvane
