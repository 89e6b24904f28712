/*
 * Asks the file manager service on the session bus to show a folder, and starts the opener program
 * with the folder's URI when there is no bus or the call fails. open() leaves the outcome to
 * signal handlers on the event loop, so this object has to stay alive for `failed` to be called.
 * Call watchers and processes are its children and are deleted later, once their outcome is known.
 */
#include "desktop/folder_opener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace morvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
constexpr int kReplyTimeoutMs = 5000;
// An opener that is still running by then has started the file manager.
constexpr qint64 kOpenerVerdictMs = 5000;

QString folderUri(const QString &folder)
{
    return QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded());
}

} // namespace

FolderOpener::FolderOpener(QString opener, QObject *parent)
    : QObject(parent), opener_(std::move(opener))
{
}

FolderOpener::~FolderOpener()
{
    // An opener may run the file manager itself; deleting its QProcess would kill it.
    for (QProcess *p : findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
        if (p->state() != QProcess::NotRunning)
            p->setParent(nullptr); // left to the end of our process
}

void FolderOpener::open(const QString &folder, Failed failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        runOpener(folder, failed);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                       kService, QStringLiteral("ShowFolders"));
    call << QStringList{folderUri(folder)} << QString();
    // A reply that stays out for kReplyTimeoutMs counts as an error too, so the opener then runs.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder, failed](QDBusPendingCallWatcher *pending) {
                pending->deleteLater();
                // No such service on this desktop (or it failed): the opener program's turn.
                if (QDBusPendingReply<>(*pending).isError())
                    runOpener(folder, failed);
            });
}

void FolderOpener::runOpener(const QString &folder, const Failed &failed)
{
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Only a failed start is handled here, because finished() does not follow it. A crash emits
    // both signals, and reporting it here as well would call `failed` twice.
    connect(process, &QProcess::errorOccurred, this, [process, failed](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        process->deleteLater();
        failed(QStringLiteral("파일 관리자를 여는 프로그램(%1)을 실행하지 못했습니다.")
                   .arg(process->program()));
    });
    connect(process, &QProcess::finished, this,
            [process, failed, clock](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                // Exit code 3 after 200 ms is reported; the same code after 5000 ms or more is
                // taken as the file manager being closed.
                if (clock->elapsed() >= kOpenerVerdictMs)
                    return;
                if (status == QProcess::CrashExit)
                    failed(QStringLiteral("%1이(가) 비정상 종료했습니다.").arg(process->program()));
                else if (code != 0)
                    failed(QStringLiteral(
                               "파일 관리자가 없거나 폴더를 열지 못했습니다 (%1 종료 코드 %2).")
                               .arg(process->program())
                               .arg(code));
            });
    process->start(opener_, {folderUri(folder)});
}

} // namespace morvane
