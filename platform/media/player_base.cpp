/*
 * Keeps the sound settings in range and hands them on through applyAudio, judges whether a text
 * may be opened as a medium, and sends the notify signals. finishCommand answers a command's own
 * request and endPlayback a pending Play; both clear their flag first and go through postNotify.
 */
#include "platform/media/player_base.h"

#include "platform/error.h"
#include "platform/http_address.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace morvane {

bool PlayerBase::IsPathOrHttpAddress(const QString &medium)
{
    // A scheme of two letters or more is an address (a single one is a drive).
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch m = scheme.match(medium);
    if (!m.hasMatch())
        return !medium.contains(QStringLiteral("://"));
    const QString name = m.captured(1).toLower();
    return (name == u"http" || name == u"https") && !EncodedHttpAddress(medium).isEmpty() &&
           medium.mid(m.capturedLength(), 2) == QStringLiteral("//");
}

void PlayerBase::setSpeed(double factor)
{
    // NaN and infinity become 1.0 before the clamp, which would let NaN through; 9 gives 4.0.
    speed_ = std::clamp(std::isfinite(factor) ? factor : 1.0, 0.25, 4.0);
    applyAudio();
}

void PlayerBase::setVolume(int percent)
{
    volume_ = std::clamp(percent, 0, 100);
    applyAudio();
}

void PlayerBase::setMuted(bool on)
{
    muted_ = on;
    applyAudio();
}

void PlayerBase::finishCommand()
{
    if (notifyRequest_) {
        notifyRequest_ = false;
        postNotify();
    }
}

void PlayerBase::postNotify()
{
    // Never from inside the command: the handler that issued it returns first.
    QMetaObject::invokeMethod(
        this, [this] { emit notify(); }, Qt::QueuedConnection);
}

void PlayerBase::endPlayback()
{
    if (!playNotifyPending_)
        return;
    playNotifyPending_ = false;
    postNotify();
}

void PlayerBase::requireOpen(const char *what) const
{
    if (state_ == State::None)
        throw Error(QStringLiteral("열린 미디어가 없어 %1 명령을 실행할 수 없습니다.")
                        .arg(QString::fromUtf8(what)));
}

int PlayerBase::seekTarget(int ms)
{
    // With a length of 5000, 7000 gives 5000 and -3 gives 0; a length of 0 sets no upper bound.
    atEnd_ = false;
    ms = std::max(0, ms);
    return lengthMs_ > 0 ? std::min(ms, lengthMs_) : ms;
}

} // namespace morvane
