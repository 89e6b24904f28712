#include "platform/media/mci_player.h"

#include "platform/error.h"
#include "platform/http_address.h"
#include "platform/media/stream_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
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

MciMediaPlayer::MciMediaPlayer(QObject *parent, std::uint64_t streamStartBytes)
    : PlayerBase(parent), alias_(QStringLiteral("morvane%1").arg(++serial)),
      streamStartBytes_(streamStartBytes)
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
    return IsPathOrHttpAddress(medium);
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

void MciMediaPlayer::endPlayback()
{
    endWatch_->stop();
    PlayerBase::endPlayback();
}

void MciMediaPlayer::forget()
{
    endPlayback();
    if (state_ != State::None)
        trySend(QStringLiteral("close %1").arg(alias_));
    stream_.reset(); // after the device let go of its copy
    state_ = State::None;
    lengthMs_ = 0;
    deviceLengthMs_ = 0;
    heldMs_ = 0;
    atEnd_ = false;
}

void MciMediaPlayer::openDevice(const QString &path)
{
    QString reply;
    if (!trySend(QStringLiteral("open \"%1\" type mpegvideo alias %2 wait")
                     .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), alias_),
                 &reply))
        throw Error(QStringLiteral("미디어를 열 수 없습니다 (%1): %2").arg(reply, fileName_));
    if (state_ == State::None)
        state_ = State::Stopped;
    send(QStringLiteral("set %1 time format milliseconds wait").arg(alias_));
    deviceLengthMs_ =
        std::max(0, send(QStringLiteral("status %1 length wait").arg(alias_)).toInt());
    lengthMs_ = deviceLengthMs_;
    // A stream's whole length, from the share of its bytes the copy holds (a constant rate).
    if (stream_ && stream_->snapshotBytes() > 0 && stream_->total() > stream_->snapshotBytes())
        lengthMs_ = static_cast<int>(static_cast<double>(deviceLengthMs_) * stream_->total() /
                                     stream_->snapshotBytes());
    applyAudio();
}

bool MciMediaPlayer::continueStream()
{
    if (!stream_ || (stream_->finished() && stream_->received() == stream_->snapshotBytes()))
        return false;
    // The device stopped at the end of its copy; the next one starts where it did.
    const int at = deviceLengthMs_;
    const std::uint64_t had = stream_->snapshotBytes();
    if (stream_->waitFor(had + streamStartBytes_, 3000) <= had)
        return false; // nothing more came: the end after all
    trySend(QStringLiteral("close %1").arg(alias_));
    const QString copy = stream_->snapshot();
    try {
        if (copy.isEmpty())
            throw Error(QString());
        openDevice(copy);
        startAt(std::min(at, deviceLengthMs_));
    } catch (const Error &) {
        state_ = State::None; // the device is closed
        forget();
        return false;
    }
    return true;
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
    if (!IsAcceptedMedium(fileName_))
        throw Error(QStringLiteral("이 미디어는 열 수 없습니다: %1").arg(fileName_));
    QString path = fileName_;
    if (fileName_.contains(QStringLiteral("://"))) {
        stream_ = std::make_unique<StreamFile>(
            QString::fromLatin1(EncodedHttpAddress(fileName_)),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation));
        stream_->waitFor(streamStartBytes_, kStreamStartMs);
        if (stream_->received() == 0 || (stream_->finished() && !stream_->error().isEmpty() &&
                                         stream_->received() < streamStartBytes_)) {
            const QString why =
                stream_->error().isEmpty() ? QStringLiteral("응답이 없습니다.") : stream_->error();
            stream_.reset();
            throw Error(QStringLiteral("미디어를 열 수 없습니다 (%1): %2").arg(why, fileName_));
        }
        path = stream_->snapshot();
    }
    try {
        openDevice(path);
    } catch (...) {
        forget();
        throw;
    }
    heldMs_ = 0;
    atEnd_ = false;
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
    // A place past the copy the device has: a longer copy first, if more has arrived.
    if (stream_ && ms >= deviceLengthMs_ && stream_->received() > stream_->snapshotBytes()) {
        trySend(QStringLiteral("close %1").arg(alias_));
        const QString copy = stream_->snapshot();
        if (copy.isEmpty()) {
            forget();
            throw Error(QStringLiteral("받은 부분을 열 수 없습니다: %1").arg(fileName_));
        }
        openDevice(copy);
    }
    if (stream_)
        ms = std::min(ms, deviceLengthMs_);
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
    ms = seekTarget(ms);
    if (state_ == State::Playing)
        startAt(ms);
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
    // The device stopped by itself: the end of its file, which for a stream may not be the end.
    if (continueStream())
        return;
    if (state_ == State::None)
        return; // the stream's next copy could not be opened: closed, and told so
    heldMs_ = lengthMs_;
    atEnd_ = true;
    state_ = State::Stopped;
    endPlayback();
}

} // namespace morvane
