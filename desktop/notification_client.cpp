/*
 * Sends desktop notifications over the session bus and runs an action's function when the service
 * reports that it was picked. The first notification asks for the service's capabilities; it and
 * those that follow wait in waiting_ until the reply sets markup_ and actions_, and then go out
 * through send(). Accepted notifications with actions are kept in shown_ under the id the service
 * gave, where the signals relayed by NoticeSignals find or remove them. server_ names the bus
 * connection these ids belong to. Errors on the bus are dropped without a report.
 */
#include "desktop/notification_client.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace morvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kOpenFolder = QStringLiteral("open-folder");
// A service that hangs is given up on; nothing ever waits for it.
constexpr int kReplyTimeoutMs = 5000;

} // namespace

// The service's signals, for every sender: QtDBus would ask the bus for the owner of a
// well-known name while connecting, and the sender is checked against the one that answered.
class NoticeSignals : public QObject
{
    Q_OBJECT
public:
    explicit NoticeSignals(NotificationClient &notices) : notices_(notices)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The slots are matched by their signature text, so it must follow any change to their
        // parameters. The trailing QDBusMessage makes QtDBus pass the signal's message along,
        // which names its sender.
        bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString, QDBusMessage)));
        bus.connect(QString(), kPath, kService, QStringLiteral("NotificationClosed"), this,
                    SLOT(closed(uint, uint, QDBusMessage)));
    }

public slots:
    void actionInvoked(uint id, const QString &key, const QDBusMessage &message)
    {
        notices_.actionInvoked(id, key, message.service());
    }
    void closed(uint id, uint, const QDBusMessage &message)
    {
        notices_.notificationClosed(id, message.service());
    }

private:
    NotificationClient &notices_;
};

NotificationClient::NotificationClient(const QString &appIcon, const QString &desktopEntry,
                                       std::function<void(const QString &)> openFolder,
                                       QObject *parent)
    : QObject(parent), appIcon_(appIcon), desktopEntry_(desktopEntry),
      openFolder_(std::move(openFolder))
{
}

// Defined here, where NoticeSignals is a complete type, because destroying signals_ needs its
// destructor.
NotificationClient::~NotificationClient() = default;

void NotificationClient::notify(const QString &summary, const QString &body, const QString &folder)
{
    // The folder is captured by value: the click can come long after this call has returned.
    notify(summary, body,
           {{kOpenFolder, QStringLiteral("폴더 열기"), [this, folder] { openFolder_(folder); }}});
}

void NotificationClient::notify(const QString &summary, const QString &body,
                                std::vector<Action> actions)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Listening starts before the first notification is sent, so an early click is not missed.
    if (!signals_)
        signals_ = std::make_unique<NoticeSignals>(*this);
    // markup_ goes from Unknown to Asking and then to Plain or Marked, or back to Unknown on an
    // error. Once it is Plain or Marked, the question is not asked again here.
    if (markup_ == Markup::Plain || markup_ == Markup::Marked) {
        send(summary, body, std::move(actions));
        return;
    }
    waiting_.push_back({summary, body, std::move(actions)});
    // The question is already out, and its reply sends the whole queue. Three notifications before
    // the reply cost one GetCapabilities call and go out in the order they came.
    if (markup_ == Markup::Asking)
        return;
    // A service that reads markup in the body would take a "&" or "<" of a file name for it.
    markup_ = Markup::Asking;
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                            QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                if (reply.isError()) {
                    // No service: these are dropped, and the next notification asks again.
                    markup_ = Markup::Unknown;
                    waiting_.clear();
                    return;
                }
                // Both answers are stored before the loop below, since send() reads them for each
                // waiting notification.
                markup_ = reply.value().contains(QStringLiteral("body-markup")) ? Markup::Marked
                                                                                : Markup::Plain;
                actions_ = reply.value().contains(QStringLiteral("actions"));
                std::vector<Pending> ready = std::move(waiting_);
                waiting_.clear();
                for (Pending &p : ready)
                    send(p.summary, p.body, std::move(p.actions));
            });
}

void NotificationClient::send(const QString &summary, const QString &body,
                              std::vector<Action> actions)
{
    // A service without action support gets no buttons, and with the list empty nothing is kept in
    // shown_ either.
    if (!actions_)
        actions.clear();
    QStringList keys;
    // The protocol takes keys and labels as one flat list in turn, so one action adds two strings.
    for (const Action &a : actions)
        keys << a.key << a.label;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry_}};
    // The argument types must match the method's signature, hence uint(0), which means that no
    // earlier notification is replaced. The final -1 leaves the display time to the service. Only
    // the body is escaped, and only for a service that reads markup in it.
    call << QCoreApplication::applicationName() << uint(0) << appIcon_ << summary
         << (markup_ == Markup::Marked ? body.toHtmlEscaped() : body) << keys << hints << -1;
    auto *watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kReplyTimeoutMs), this);
    // mutable lets the handler move the actions out of its own copy; it is called once per
    // watcher.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, actions = std::move(actions)](QDBusPendingCallWatcher *pending) mutable {
                pending->deleteLater();
                const QDBusPendingReply<uint> reply = *pending;
                if (reply.isError())
                    return;
                // The service may have been replaced since: only the newest one's ids count.
                const QString server = reply.reply().service();
                // Two services can hand out the same id. If the old one's number 7 stayed here, a
                // click on the new one's number 7 could run the wrong action.
                if (server != server_) {
                    shown_.clear();
                    server_ = server;
                }
                const uint id = reply.value();
                // A service may give a closed notification's id to a new one.
                std::erase_if(shown_, [id](const Shown &s) { return s.id == id; });
                // Checked only after the removal above, so a notification without actions still
                // clears an older entry with its id.
                if (actions.empty())
                    return;
                shown_.push_back({id, std::move(actions)});
                // Bounds the memory when close signals never come. The oldest entry goes first,
                // and a later click on it does nothing.
                if (shown_.size() > kKeptIds)
                    shown_.pop_front();
            });
}

void NotificationClient::actionInvoked(uint id, const QString &key, const QString &sender)
{
    // Every program's notifications are announced to every listener.
    if (sender != server_)
        return;
    const auto it =
        std::find_if(shown_.begin(), shown_.end(), [id](const Shown &s) { return s.id == id; });
    if (it == shown_.end())
        return;
    const auto picked = std::find_if(it->actions.begin(), it->actions.end(),
                                     [&key](const Action &a) { return a.key == key; });
    // An unknown key runs nothing and leaves the entry, so its own buttons still work.
    if (picked == it->actions.end())
        return;
    // Copied out because the erase destroys the action. Erasing before the call means that a
    // second signal for the same id finds nothing, and that the function may itself change shown_,
    // for example through a new notification.
    const std::function<void()> run = picked->run;
    shown_.erase(it);
    run();
}

void NotificationClient::notificationClosed(uint id, const QString &sender)
{
    // Closing discards the actions without running them. After a click the entry is already gone,
    // and the close signal that follows changes nothing.
    if (sender == server_)
        std::erase_if(shown_, [id](const Shown &s) { return s.id == id; });
}

} // namespace morvane

#include "notification_client.moc"
