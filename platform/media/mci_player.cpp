#include "platform/media/mci_player.h"

#include "platform/error.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <windows.h>

#include <mmsystem.h> // after windows.h, which it needs

namespace morvane {

namespace {

// How often a running play is asked whether it reached the end.
constexpr int kEndWatchMs = 200;

QString mciText(MCIERROR rc)
{
    wchar_t text[256] = {};
    if (!mciGetErrorStringW(rc, text, sizeof text / sizeof text[0]))
        return QStringLiteral("MCI 오류 %1").arg(rc);
    return QString::fromWCharArray(text);
}

int serial = 0;

} // namespace

MciMediaPlayer::MciMediaPlayer(QObject *parent)
    : MediaPlayer(parent), alias_(QStringLiteral("morvane%1").arg(++serial))
{
    endWatch_ = new QTimer(this);
    endWatch_->setInterval(kEndWatchMs);
    connect(endWatch_, &QTimer::timeout, this, &MciMediaPlayer::checkEnd);
}

MciMediaPlayer::~MciMediaPlayer()
{
    if (state_ != State::None)
        trySend(QStringLiteral("close %1").arg(alias_));
}

bool MciMediaPlayer::IsAcceptedMedium(const QString &medium)
{
    if (medium.isEmpty() || medium.contains(QChar(u'\0')) || medium.contains(u'"'))
        return false;
    // A drive letter is a path; a scheme of two letters or more is an address.
    return !medium.contains(QStringLiteral("://"));
}

bool MciMediaPlayer::trySend(const QString &command, QString *reply) const
{
    wchar_t buffer[256] = {};
    const MCIERROR rc = mciSendStringW(command.toStdWString().c_str(), buffer,
                                       sizeof buffer / sizeof buffer[0], nullptr);
    if (reply)
        *reply = rc == 0 ? QString::fromWCharArray(buffer) : mciText(rc);
    return rc == 0;
}

QString MciMediaPlayer::send(const QString &command) const
{
    QString reply;
    if (!trySend(command, &reply))
        throw Error(QStringLiteral("미디어 재생기 명령 %1이(가) 실패했습니다: %2")
                        .arg(command.section(u' ', 0, 0), reply));
    return reply;
}

int MciMediaPlayer::devicePosition() const
{
    QString reply;
    if (!trySend(QStringLiteral("status %1 position").arg(alias_), &reply))
        return heldMs_;
    const int ms = reply.toInt();
    return lengthMs_ > 0 ? std::min(ms, lengthMs_) : ms;
}

void MciMediaPlayer::requireOpen(const char *what) const
{
    if (state_ == State::None)
        throw Error(QStringLiteral("열린 미디어가 없어 %1 명령을 실행할 수 없습니다.")
                        .arg(QString::fromUtf8(what)));
}

void MciMediaPlayer::finishCommand()
{
    if (notifyRequest_) {
        notifyRequest_ = false;
        postNotify();
    }
}

void MciMediaPlayer::postNotify()
{
    // Never from inside the command: the handler that issued it returns first.
    QMetaObject::invokeMethod(
        this, [this] { emit notify(); }, Qt::QueuedConnection);
}

void MciMediaPlayer::endPlayback()
{
    endWatch_->stop();
    if (!playNotifyPending_)
        return;
    playNotifyPending_ = false;
    postNotify();
}

void MciMediaPlayer::forget()
{
    endPlayback();
    if (state_ != State::None)
        trySend(QStringLiteral("close %1").arg(alias_));
    state_ = State::None;
    lengthMs_ = 0;
    heldMs_ = 0;
    atEnd_ = false;
}

void MciMediaPlayer::applyAudio()
{
    if (state_ == State::None)
        return;
    // Volume 0 to 1000; speed in thousandths. Devices that cannot change speed refuse it, and
    // the play goes on at the normal one.
    trySend(QStringLiteral("setaudio %1 volume to %2").arg(alias_).arg(muted_ ? 0 : volume_ * 10));
    trySend(QStringLiteral("set %1 speed %2").arg(alias_).arg(std::lround(speed_ * 1000)));
}

void MciMediaPlayer::open()
{
    // Whatever happens next, the medium before is closed: a failed open leaves nothing open.
    forget();
    if (fileName_.contains(QStringLiteral("://")))
        throw Error(
            QStringLiteral("Windows의 MCI 재생기는 인터넷 주소를 열 수 없습니다. 다운로드한 "
                           "뒤 재생하십시오: %1")
                .arg(fileName_));
    if (!IsAcceptedMedium(fileName_))
        throw Error(QStringLiteral("이 미디어는 열 수 없습니다: %1").arg(fileName_));
    const QString path = QDir::toNativeSeparators(QFileInfo(fileName_).absoluteFilePath());
    QString reply;
    if (!trySend(QStringLiteral("open \"%1\" type mpegvideo alias %2 wait").arg(path, alias_),
                 &reply))
        throw Error(QStringLiteral("미디어를 열 수 없습니다 (%1): %2").arg(reply, fileName_));
    state_ = State::Stopped;
    try {
        send(QStringLiteral("set %1 time format milliseconds wait").arg(alias_));
        lengthMs_ = std::max(0, send(QStringLiteral("status %1 length wait").arg(alias_)).toInt());
    } catch (...) {
        forget();
        throw;
    }
    heldMs_ = 0;
    atEnd_ = false;
    applyAudio();
    finishCommand();
}

void MciMediaPlayer::close()
{
    if (state_ == State::None)
        return;
    forget();
    finishCommand();
}

void MciMediaPlayer::startAt(int ms)
{
    // "play from" rather than "seek": the seek command fails on some systems, play from does not.
    send(QStringLiteral("play %1 from %2").arg(alias_).arg(ms));
    state_ = State::Playing;
    atEnd_ = false;
    playNotifyPending_ = true;
    endWatch_->start();
}

void MciMediaPlayer::play()
{
    requireOpen("play");
    checkEnd();
    endPlayback(); // a running Play is superseded
    int from = state_ == State::Playing ? devicePosition() : heldMs_;
    if (atEnd_ || (lengthMs_ > 0 && from >= lengthMs_))
        from = 0;
    startAt(from);
    notifyRequest_ = false; // a Play reports its end in any case, once
}

void MciMediaPlayer::pause()
{
    requireOpen("pause");
    checkEnd();
    if (state_ == State::Playing) {
        heldMs_ = devicePosition();
        send(QStringLiteral("pause %1").arg(alias_));
        endPlayback();
        state_ = State::Paused;
    } else if (state_ == State::Paused) {
        startAt(heldMs_);
    }
    finishCommand();
}

void MciMediaPlayer::stop()
{
    requireOpen("stop");
    checkEnd();
    if (state_ == State::Playing) {
        heldMs_ = devicePosition();
        send(QStringLiteral("pause %1").arg(alias_));
    }
    endPlayback();
    state_ = State::Stopped;
    finishCommand();
}

void MciMediaPlayer::setPosition(int ms)
{
    requireOpen("seek");
    checkEnd();
    ms = std::max(0, ms);
    if (lengthMs_ > 0)
        ms = std::min(ms, lengthMs_);
    atEnd_ = false;
    if (state_ == State::Playing)
        send(QStringLiteral("play %1 from %2").arg(alias_).arg(ms));
    else
        heldMs_ = ms;
    finishCommand();
}

int MciMediaPlayer::position() const
{
    if (state_ == State::None)
        return 0;
    if (atEnd_)
        return lengthMs_;
    return state_ == State::Playing ? devicePosition() : heldMs_;
}

int MciMediaPlayer::mode() const
{
    switch (state_) {
    case State::None:
        return NotReady;
    case State::Stopped:
        return Stopped;
    case State::Playing:
        return atEnd_ ? Stopped : Playing;
    case State::Paused:
        return Paused;
    }
    return NotReady;
}

void MciMediaPlayer::checkEnd()
{
    if (state_ != State::Playing)
        return;
    QString mode;
    if (!trySend(QStringLiteral("status %1 mode").arg(alias_), &mode) || mode == u"playing" ||
        mode == u"seeking")
        return;
    // The device stopped by itself: the end of the medium.
    heldMs_ = lengthMs_;
    atEnd_ = true;
    state_ = State::Stopped;
    endPlayback();
}

void MciMediaPlayer::setSpeed(double factor)
{
    speed_ = std::clamp(factor, 0.25, 4.0);
    applyAudio();
}

void MciMediaPlayer::setVolume(int percent)
{
    volume_ = std::clamp(percent, 0, 100);
    applyAudio();
}

void MciMediaPlayer::setMuted(bool on)
{
    muted_ = on;
    applyAudio();
}

} // namespace morvane
