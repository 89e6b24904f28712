#include "platform/media/mpv_player.h"

#include "platform/error.h"
#include "platform/http_address.h"
#include "platform/media/mpv_library.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMetaObject>

#include <mpv/client.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace morvane {

namespace {

constexpr std::uint64_t kEofReachedReply = 1;
// mpv carries out a seek on its own thread a moment after the command; until then its time-pos
// is the old one. Past this bound the seek target is no longer trusted over mpv's own answer.
constexpr int kSeekTrustMs = 1000;

// Only reached once ensureCore() has loaded the library.
const MpvLibrary &mpv()
{
    return *LoadMpvLibrary(nullptr);
}

int toMs(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double ms = std::floor(seconds * 1000.0);
    return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                 : static_cast<int>(ms);
}

QString mpvText(int code)
{
    return QString::fromUtf8(mpv().error_string(code));
}

void onWakeup(void *context)
{
    // Called on one of mpv's threads: hand the events to the object's thread.
    auto *self = static_cast<QObject *>(context);
    QMetaObject::invokeMethod(self, "drainEvents", Qt::QueuedConnection);
}

} // namespace

MpvMediaPlayer::MpvMediaPlayer() : MpvMediaPlayer(Options{}) {}

MpvMediaPlayer::MpvMediaPlayer(Options options, QObject *parent)
    : PlayerBase(parent), options_(std::move(options))
{
}

MpvMediaPlayer::~MpvMediaPlayer()
{
    if (mpv_) {
        mpv().set_wakeup_callback(mpv_, nullptr, nullptr);
        mpv().terminate_destroy(mpv_);
    }
}

bool MpvMediaPlayer::IsAcceptedMedium(const QString &medium)
{
    if (medium.isEmpty() || medium.startsWith(u'-') || medium.contains(QChar(u'\0')))
        return false;
    // A single letter before a colon is a drive, and such paths are plain relative names to mpv.
    return IsPathOrHttpAddress(medium);
}

namespace {

// An address goes to mpv in the encoded form the address check sent (a blank from "#M#" would
// otherwise reach it raw); a path as it stands.
QByteArray mediumForMpv(const QString &medium)
{
    const QByteArray encoded = EncodedHttpAddress(medium);
    return encoded.isEmpty() ? medium.toUtf8() : encoded;
}

} // namespace

void MpvMediaPlayer::ensureCore()
{
    if (mpv_)
        return;
    const char *loadError = nullptr;
    if (!LoadMpvLibrary(&loadError))
        throw Error(QStringLiteral("미디어 재생 라이브러리(libmpv)를 불러올 수 없습니다: %1")
                        .arg(QString::fromLocal8Bit(loadError)));
    // libmpv creates nothing unless C numbers are in force, and the application object has set
    // the user's locale (ko_KR.UTF-8 and the like). Qt and our own formatting never use it.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *h = mpv().create();
    if (!h)
        throw Error(QStringLiteral("미디어 재생기를 만들 수 없습니다."));
    const QByteArray timeout = QByteArray::number(std::max(1, options_.networkTimeoutSeconds));
    const QByteArray ao = options_.audioOutput.toUtf8();
    const std::vector<std::pair<const char *, QByteArray>> settings = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"autoload-files", "no"},
        {"access-references", "no"},
        {"load-unsafe-playlists", "no"},
        {"vid", "no"},
        {"video", "no"},
        {"network-timeout", timeout},
        {"keep-open", "yes"},
        {"idle", "yes"},
        {"ao", ao},
        {"audio-client-name", "Morvane"},
        // A faster talk stays a voice, not a higher one.
        {"audio-pitch-correction", "yes"},
        // A long episode would otherwise be read into memory whole.
        {"demuxer-max-bytes", "16MiB"},
        {"demuxer-max-back-bytes", "16MiB"},
    };
    for (const auto &[name, value] : settings) {
        const int rc = mpv().set_option_string(h, name, value.constData());
        if (rc < 0) {
            mpv().terminate_destroy(h);
            throw Error(QStringLiteral("미디어 재생기 설정 %1을(를) 적용할 수 없습니다: %2")
                            .arg(QString::fromUtf8(name), mpvText(rc)));
        }
    }
    const int rc = mpv().initialize(h);
    if (rc < 0) {
        mpv().terminate_destroy(h);
        throw Error(QStringLiteral("미디어 재생기를 시작할 수 없습니다: %1").arg(mpvText(rc)));
    }
    // mpv prints nothing itself (terminal=no); handleEvent passes its errors on to stderr.
    mpv().request_log_messages(h, "error");
    mpv().observe_property(h, kEofReachedReply, "eof-reached", MPV_FORMAT_FLAG);
    mpv_ = h;
    mpv().set_wakeup_callback(mpv_, onWakeup, this);
    applyAudio();
}

void MpvMediaPlayer::applyAudio()
{
    if (!mpv_)
        return; // taken over when the core is made
    double speed = speed_;
    double volume = volume_;
    int mute = muted_ ? 1 : 0;
    // A refused value leaves mpv's own in force; nothing to report for a sound setting.
    mpv().set_property(mpv_, "speed", MPV_FORMAT_DOUBLE, &speed);
    mpv().set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &volume);
    mpv().set_property(mpv_, "mute", MPV_FORMAT_FLAG, &mute);
}

void MpvMediaPlayer::command(std::initializer_list<const char *> args)
{
    std::vector<const char *> argv(args);
    argv.push_back(nullptr);
    const int rc = mpv().command(mpv_, argv.data());
    if (rc < 0)
        throw Error(QStringLiteral("미디어 재생기 명령 %1이(가) 실패했습니다: %2")
                        .arg(QString::fromUtf8(argv.front()), mpvText(rc)));
}

void MpvMediaPlayer::setPause(bool on)
{
    int flag = on ? 1 : 0;
    const int rc = mpv().set_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag);
    if (rc < 0)
        throw Error(QStringLiteral("미디어 재생기를 %1 수 없습니다: %2")
                        .arg(on ? QStringLiteral("멈출") : QStringLiteral("재생할"), mpvText(rc)));
}

bool MpvMediaPlayer::seekPending() const
{
    return heldSeekMs_ >= 0 ||
           (pendingSeekMs_ >= 0 && seekClock_.isValid() && seekClock_.elapsed() < kSeekTrustMs);
}

bool MpvMediaPlayer::mpvEndReached() const
{
    if (!mpv_ || state_ == State::None || seekPending())
        return false;
    int flag = 0;
    return mpv().get_property(mpv_, "eof-reached", MPV_FORMAT_FLAG, &flag) >= 0 && flag != 0;
}

int MpvMediaPlayer::mpvTimePosMs() const
{
    double seconds = 0;
    if (mpv().get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return 0;
    return toMs(seconds);
}

void MpvMediaPlayer::syncEnd()
{
    if (state_ == State::None || atEnd_ || !mpvEndReached())
        return;
    atEnd_ = true;
    if (state_ == State::Playing || state_ == State::Paused) {
        state_ = State::Stopped;
        int flag = 1; // keep-open pauses as well; say so at once
        mpv().set_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag);
        endPlayback();
    }
}

void MpvMediaPlayer::dropCore()
{
    forget();
    mpv().set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv().terminate_destroy(mpv_);
    mpv_ = nullptr;
}

void MpvMediaPlayer::forget()
{
    endPlayback();
    state_ = State::None;
    lengthMs_ = 0;
    entryId_ = 0;
    atEnd_ = false;
    pendingSeekMs_ = -1;
    heldSeekMs_ = -1;
}

void MpvMediaPlayer::seekNow(int ms)
{
    const QByteArray seconds = QByteArray::number(ms / 1000.0, 'f', 3);
    command({"seek", seconds.constData(), "absolute+exact"});
    pendingSeekMs_ = ms;
    seekClock_.start();
}

void MpvMediaPlayer::startPlayback()
{
    if (heldSeekMs_ >= 0) {
        seekNow(heldSeekMs_);
        heldSeekMs_ = -1;
    }
    setPause(false);
    state_ = State::Playing;
    playNotifyPending_ = true;
}

void MpvMediaPlayer::unload()
{
    forget();
    if (mpv_) {
        const char *argv[] = {"stop", nullptr};
        mpv().command(mpv_, argv); // nothing more to do if mpv cannot stop
    }
}

void MpvMediaPlayer::open()
{
    // Whatever happens next, the medium before is closed: a failed open leaves nothing open.
    if (state_ != State::None)
        unload();
    if (!IsAcceptedMedium(fileName_))
        throw Error(QStringLiteral("이 미디어는 열 수 없습니다: %1").arg(fileName_));
    ensureCore();

    setPause(true); // a new medium starts stopped
    const QByteArray target = mediumForMpv(fileName_);
    const char *argv[] = {"loadfile", target.constData(), "replace", nullptr};
    mpv_node result{};
    int rc = mpv().command_ret(mpv_, argv, &result);
    if (rc < 0)
        throw Error(QStringLiteral("미디어를 열 수 없습니다: %1").arg(mpvText(rc)));
    std::int64_t id = 0;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i)
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                id = result.u.list->values[i].u.int64;
    }
    mpv().free_node_contents(&result);

    // Wait for mpv to load the medium or to give up on it; a stream that never answers ends
    // with mpv's network time-out, and this bound is the last resort.
    QDeadlineTimer deadline(std::chrono::seconds(std::max(1, options_.networkTimeoutSeconds) + 5));
    bool started = false;
    QString failure;
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            failure = QStringLiteral("시간 안에 열리지 않았습니다.");
            break;
        }
        mpv_event *event = mpv().wait_event(mpv_, static_cast<double>(left) / 1000.0);
        if (event->event_id == MPV_EVENT_START_FILE) {
            const auto *start = static_cast<const mpv_event_start_file *>(event->data);
            started = started || id == 0 || start->playlist_entry_id == id;
            if (id == 0)
                id = start->playlist_entry_id;
        } else if (event->event_id == MPV_EVENT_FILE_LOADED && started) {
            break;
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            if (id != 0 ? end->playlist_entry_id == id : started) {
                failure = end->reason == MPV_END_FILE_REASON_ERROR
                              ? mpvText(end->error)
                              : QStringLiteral("재생할 수 있는 미디어가 아닙니다.");
                break;
            }
        } else if (event->event_id == MPV_EVENT_SHUTDOWN) {
            dropCore();
            throw Error(QStringLiteral("미디어 재생기가 종료되었습니다."));
        } else if (event->event_id != MPV_EVENT_NONE) {
            handleEvent(*event);
        }
    }
    if (!failure.isEmpty()) {
        const char *stopArgs[] = {"stop", nullptr};
        mpv().command(mpv_, stopArgs);
        throw Error(QStringLiteral("미디어를 열 수 없습니다 (%1): %2").arg(failure, fileName_));
    }

    // A stream of unknown size has no length: mpv would otherwise guess one from the bytes it
    // happens to have read so far, a different total each time.
    double seconds = 0;
    std::int64_t size = 0;
    const bool sized =
        mpv().get_property(mpv_, "file-size", MPV_FORMAT_INT64, &size) >= 0 && size > 0;
    lengthMs_ = sized && mpv().get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &seconds) >= 0
                    ? toMs(seconds)
                    : 0;
    entryId_ = id;
    state_ = State::Stopped;
    atEnd_ = false;
    pendingSeekMs_ = -1;
    heldSeekMs_ = -1;
    finishCommand();
}

void MpvMediaPlayer::close()
{
    if (state_ == State::None)
        return;
    unload();
    finishCommand();
}

void MpvMediaPlayer::play()
{
    requireOpen("play");
    syncEnd();
    endPlayback(); // a running Play is superseded
    if (atEnd_ || (lengthMs_ > 0 && position() >= lengthMs_)) {
        heldSeekMs_ = 0;
        atEnd_ = false;
    }
    startPlayback();
    notifyRequest_ = false; // a Play reports its end in any case, once
}

void MpvMediaPlayer::pause()
{
    requireOpen("pause");
    syncEnd();
    if (state_ == State::Playing) {
        setPause(true);
        endPlayback();
        state_ = State::Paused;
    } else if (state_ == State::Paused) {
        startPlayback();
    }
    finishCommand();
}

void MpvMediaPlayer::stop()
{
    requireOpen("stop");
    syncEnd();
    setPause(true);
    endPlayback();
    state_ = State::Stopped;
    finishCommand();
}

void MpvMediaPlayer::setPosition(int ms)
{
    requireOpen("seek");
    syncEnd();
    ms = seekTarget(ms);
    // mpv seeking while paused lands short by its audio buffer, and near the end it even
    // reports the end; so a position set while not playing is kept and sought when play starts.
    if (state_ == State::Playing) {
        seekNow(ms);
    } else {
        heldSeekMs_ = ms;
    }
    finishCommand();
}

int MpvMediaPlayer::position() const
{
    if (state_ == State::None)
        return 0;
    if (heldSeekMs_ >= 0)
        return heldSeekMs_;
    if (seekPending())
        return pendingSeekMs_;
    if (atEnd_ || mpvEndReached())
        return lengthMs_;
    const int ms = mpvTimePosMs();
    return lengthMs_ > 0 ? std::min(ms, lengthMs_) : ms;
}

int MpvMediaPlayer::mode() const
{
    switch (state_) {
    case State::None:
        return NotReady;
    case State::Stopped:
        return Stopped;
    case State::Playing:
    case State::Paused:
        if (atEnd_ || mpvEndReached())
            return Stopped;
        return state_ == State::Playing ? Playing : Paused;
    }
    return NotReady;
}

void MpvMediaPlayer::drainEvents()
{
    while (mpv_) {
        mpv_event *event = mpv().wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_SHUTDOWN) {
            // Nothing here asks mpv to quit; should it end anyway, start afresh at the next open.
            dropCore();
            break;
        }
        handleEvent(*event);
    }
}

void MpvMediaPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        // The value in the event may be stale; syncEnd asks for the current one.
        if (event.reply_userdata == kEofReachedReply)
            syncEnd();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // A seek close to the end may have reached it while the target still stood in.
        pendingSeekMs_ = -1;
        syncEnd();
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        // Trying each audio output in turn fails on the way by design; the list ends in the
        // null output, and a player left without any says so under its own prefix.
        const auto *m = static_cast<const mpv_event_log_message *>(event.data);
        if (qstrcmp(m->prefix, "ao") != 0 && qstrncmp(m->prefix, "ao/", 3) != 0)
            std::fprintf(stderr, "morvane: mpv: %s: %s", m->prefix, m->text);
        break;
    }
    case MPV_EVENT_END_FILE: {
        // Only for the open medium: mpv gave it up while it was playing (a broken stream).
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (state_ != State::None && end->playlist_entry_id == entryId_)
            forget();
        break;
    }
    default:
        break;
    }
}

} // namespace morvane
