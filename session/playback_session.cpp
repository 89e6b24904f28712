/*
 * Drives one media player through guarded commands and turns what it does into signals. An open
 * keeps the old medium's place, loads the new one and works out where it starts; startPlaying uses
 * that start once, so it has to follow the open. After that the ticker and the player's
 * notifications report progress, while sound choices are gathered and written after a delay. The
 * place key ties the stored positions and the heard signal to the open medium.
 */
#include "session/playback_session.h"

#include "platform/error.h"
#include "platform/media/media_player.h"
#include "platform/prompts.h"
#include "platform/report_errors.h"
#include "player/position_store.h"
#include "player/sound_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

namespace morvane {

namespace {

// Both bounds are strict, so a medium of 60000 ms or less has no place worth keeping: it would
// have to lie above 30000 and below 30000. The -1 used for "no place" fails here too.
bool worthResuming(int ms, int length)
{
    return length > 0 && ms > PlaybackSession::kResumeMarginMs &&
           ms < length - PlaybackSession::kResumeMarginMs;
}

} // namespace

PlaybackSession::PlaybackSession(MediaPlayer &player, Prompts &prompts, QObject *parent)
    : QObject(parent), player_(player), prompts_(prompts)
{
    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, &PlaybackSession::tick);
    ticker_.start();

    // Each save replaces and syncs the file: a burst of volume steps from the desktop must not
    // turn into a burst of disk syncs.
    soundSave_.setSingleShot(true);
    soundSave_.setInterval(kSoundSaveMs);
    connect(&soundSave_, &QTimer::timeout, this, &PlaybackSession::saveSound);

    player_.setNotify(true);
    player_.setTimeFormatMilliseconds();
    // Queued, so playerNotified runs from the event loop, after the command that set off the
    // notification has returned, and sees the state that command left.
    connect(&player_, &MediaPlayer::notify, this, &PlaybackSession::playerNotified,
            Qt::QueuedConnection);
}

PlaybackSession::~PlaybackSession()
{
    // Writes a choice whose delay has not run out. The values are read from the player, so it has
    // to be alive here as well as the store.
    saveSound();
}

void PlaybackSession::guarded(const std::function<void()> &command)
{
    ReportErrors(prompts_, command);
}

void PlaybackSession::setTicking(bool on)
{
    if (on)
        ticker_.start();
    else
        ticker_.stop();
}

void PlaybackSession::tick()
{
    if (loaded())
        emit positionChanged(player_.position());
}

void PlaybackSession::rememberPosition()
{
    const int mode = player_.mode();
    if (placeKey_.isEmpty() || (mode != MediaPlayer::Playing && mode != MediaPlayer::Paused))
        return;
    // In a medium of 600000 ms, 200000 is kept, 580000 forgets the place and reports the medium as
    // heard, and 10000 leaves the stored mark alone.
    const int at = player_.position();
    if (worthResuming(at, player_.length())) {
        if (positions_ && positions_->remember(placeKey_, at))
            emit placeChanged(placeKey_);
    } else if (at > kResumeMarginMs) {
        if (positions_ && positions_->forget(placeKey_))
            emit placeChanged(placeKey_);
        // Sent even without a store or a kept place: being heard does not depend on either.
        emit heardToEnd(placeKey_);
    }
    // Near the start (a Play after Stop, a look at the opening): a mark further on stays.
}

bool PlaybackSession::open(const QString &medium, const QString &title)
{
    return open(medium, title, medium);
}

bool PlaybackSession::open(const QString &medium, const QString &title, const QString &placeKey)
{
    // Has to come before the close and the clearing below, as it needs the old key and the old
    // position.
    rememberPosition(); // switching away
    // A start worked out for the previous medium but never used must not carry over to this one.
    resumeAtMs_ = -1;
    try {
        const int mode = player_.mode();
        if (mode == MediaPlayer::Playing || mode == MediaPlayer::Paused) {
            player_.stop();
            player_.setPosition(0);
        }
        player_.setNotify(true);
        player_.close();
        // Cleared before the new open, so if that throws, no medium, title or key is left naming
        // the old one.
        medium_.clear();
        title_.clear();
        placeKey_.clear();
        player_.setFileName(medium);
        player_.setNotify(true);
        player_.open();
        medium_ = medium;
    } catch (const std::exception &e) {
        // The fixed words, and below them what actually went wrong, as a download failure says.
        const auto *own = dynamic_cast<const Error *>(&e);
        // The program's own errors carry their text as a QString; what() of another exception is
        // taken as bytes in the local encoding.
        const QString reason = own ? own->message() : QString::fromLocal8Bit(e.what());
        QString text = QStringLiteral("MCI 초기화 에러\n사운드 카드를 점겅해 주세요");
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        prompts_.showMessage(text);
        emit mediumChanged(QString());
        return false;
    } catch (...) {
        prompts_.showMessage(QStringLiteral("MCI 초기화 에러\n사운드 카드를 점겅해 주세요"));
        emit mediumChanged(QString());
        return false;
    }
    openedLength_ = player_.length();
    if (positions_) {
        const int at = positions_->position(placeKey).value_or(-1);
        if (worthResuming(at, openedLength_))
            resumeAtMs_ = at;
    }
    // A kept place wins over the skipped opening. With a skip of 90000 and a length of 60000 the
    // start stays -1 and startPlaying makes no seek.
    if (resumeAtMs_ < 0 && introSkipMs_ > 0 && introSkipMs_ < openedLength_)
        resumeAtMs_ = introSkipMs_;
    title_ = title;
    placeKey_ = placeKey;
    // Announced once all the fields are set, so a slot that asks back finds the medium, title and
    // key of the same open.
    emit mediumChanged(medium_);
    emit titleChanged(title_);
    return true;
}

void PlaybackSession::setTitle(const QString &title)
{
    if (title == title_)
        return;
    title_ = title;
    emit titleChanged(title_);
}

void PlaybackSession::startPlaying()
{
    // The window does not respond during the wait: a plain sleep, no events handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(openWaitMs_));
    // Taken out as it is read: a second call without a new open plays from where the player
    // stands.
    const int resumeAt = std::exchange(resumeAtMs_, -1);
    guarded([this, resumeAt] {
        // Stopped at 0 after the open: the back end takes the position and plays from there.
        if (resumeAt >= 0)
            player_.setPosition(resumeAt);
        player_.setNotify(true);
        player_.play();
    });
}

bool PlaybackSession::loaded() const
{
    // A failed open does not reset the length of the last good one, so the player's present length
    // is asked as well.
    return openedLength_ >= 1 && player_.length() >= 1;
}

int PlaybackSession::mode() const
{
    return player_.mode();
}

int PlaybackSession::lengthMs() const
{
    return player_.length();
}

int PlaybackSession::positionMs() const
{
    return player_.position();
}

void PlaybackSession::playPause()
{
    if (!loaded())
        return;
    guarded([this] {
        player_.setNotify(true);
        switch (player_.mode()) {
        case MediaPlayer::Stopped:
        case MediaPlayer::Paused:
            player_.play();
            emit stateChanged(MediaPlayer::Playing);
            break;
        case MediaPlayer::Playing:
            player_.pause();
            emit stateChanged(MediaPlayer::Paused);
            break;
        default:
            break; // the request stays armed
        }
    });
}

void PlaybackSession::stop()
{
    if (!loaded())
        return;
    guarded([this] {
        player_.setNotify(true);
        const int mode = player_.mode();
        if (mode == MediaPlayer::Playing || mode == MediaPlayer::Paused) {
            // Before the stop: rememberPosition ignores a stopped player, and the return to 0
            // would lose the place.
            rememberPosition();
            player_.stop();
            player_.setPosition(0);
            emit stateChanged(MediaPlayer::Stopped);
        }
    });
}

void PlaybackSession::playerNotified()
{
    // A stop by command also ends in Stopped, but it has set the position back to 0; a position at
    // the length marks a medium that ran out.
    const int mode = player_.mode();
    // Played to the end: the next opening starts from the beginning.
    if (mode == MediaPlayer::Stopped && !medium_.isEmpty() && player_.length() > 0 &&
        player_.position() >= player_.length()) {
        if (positions_ && positions_->forget(placeKey_))
            emit placeChanged(placeKey_);
        emit stateChanged(mode);
        // Before ended, so a slot that opens the next medium on ended cannot change the key first.
        emit heardToEnd(placeKey_);
        emit ended();
        return;
    }
    emit stateChanged(mode);
}

void PlaybackSession::seekTo(int ms)
{
    if (!loaded())
        return;
    // Stays false when the player throws, as guarded handles the error itself; a failed seek is
    // then not announced.
    bool done = false;
    guarded([this, ms, &done] {
        player_.setNotify(true);
        player_.setPosition(ms);
        player_.play();
        done = true;
    });
    if (done)
        emit seeked(std::clamp(ms, 0, player_.length()));
}

void PlaybackSession::skip(int ms)
{
    if (!loaded())
        return;
    // Held inside the medium as a click is: a play from the very end would start again at 0.
    const qint64 t = qint64(player_.position()) + ms;
    // At 45000 of 60000, a skip of 30000 gives 75000 and lands on 59999. The 64-bit sum cannot
    // overflow, and loaded() has made sure that the upper bound is not below 0.
    seekTo(int(std::clamp<qint64>(t, 0, player_.length() - 1)));
}

double PlaybackSession::speed() const
{
    return player_.speed();
}

int PlaybackSession::volume() const
{
    // During a fade the setting stays what the listener chose; only the output is lower.
    return chosenVolume_ >= 0 ? chosenVolume_ : player_.volume();
}

bool PlaybackSession::muted() const
{
    return player_.muted();
}

void PlaybackSession::setSpeed(double factor)
{
    // With a NaN or an infinity no distance would compare as smaller, and the first step, 0.75,
    // would be chosen.
    if (!loaded() || !std::isfinite(factor))
        return;
    // On a tie the first and slower step wins: 1.125 gives 1.0.
    const auto nearest =
        std::min_element(kSpeeds.begin(), kSpeeds.end(), [factor](double a, double b) {
            return std::abs(a - factor) < std::abs(b - factor);
        });
    player_.setSpeed(*nearest);
    soundChosen();
}

void PlaybackSession::stepSpeed(int direction)
{
    const auto at = std::min_element(kSpeeds.begin(), kSpeeds.end(), [this](double a, double b) {
        return std::abs(a - speed()) < std::abs(b - speed());
    });
    // Held at the ends of the table: from 2.0, index 5, a step up gives 6 and is brought back to
    // 5.
    const auto i =
        std::clamp<std::ptrdiff_t>(at - kSpeeds.begin() + direction, 0, std::ssize(kSpeeds) - 1);
    setSpeed(kSpeeds[static_cast<std::size_t>(i)]);
}

void PlaybackSession::setVolume(int percent)
{
    if (!loaded())
        return;
    player_.setMuted(false);
    // Given up before the announcement, since volume() would otherwise still return the old
    // setting to the listeners of soundChanged and to the save.
    chosenVolume_ = -1;
    player_.setVolume(std::clamp(percent, 0, 100));
    soundChosen();
}

void PlaybackSession::stepVolume(int direction)
{
    // Counts from the setting, not from the faded output: with 60 chosen and the output at 20, one
    // step up gives 65.
    setVolume(volume() + direction * kVolumeStep);
}

void PlaybackSession::toggleMute()
{
    if (!loaded())
        return;
    player_.setMuted(!player_.muted());
    soundChosen();
}

void PlaybackSession::setOutputVolume(int percent)
{
    if (!loaded())
        return;
    guarded([this, percent] {
        // Only the first call of a fade takes the setting. From 60, an output of 40 stores 60, an
        // output of 20 leaves it stored, and an output of 60 clears it.
        if (chosenVolume_ < 0)
            chosenVolume_ = player_.volume();
        const int output = std::clamp(percent, 0, 100);
        player_.setVolume(output);
        if (output == chosenVolume_)
            chosenVolume_ = -1; // back at the setting
    });
}

void PlaybackSession::setSoundStore(SoundStore *store)
{
    saveSound(); // what the old store still owes
    sound_ = store;
    if (!sound_)
        return;
    const SoundChoice c = sound_->load();
    // Straight to the player: setSpeed and setVolume do nothing while nothing is loaded, and would
    // also schedule a save of what was just read.
    player_.setSpeed(c.speed);
    chosenVolume_ = -1;
    player_.setVolume(c.volume);
    player_.setMuted(c.muted);
    emit soundChanged();
}

void PlaybackSession::soundChosen()
{
    // Only the first unsaved choice starts the timer, so later ones do not put the write off:
    // choices at 0, 400 and 900 ms are written together at about 1000.
    if (sound_ && !std::exchange(soundPending_, true))
        soundSave_.start();
    emit soundChanged();
}

void PlaybackSession::saveSound()
{
    if (!std::exchange(soundPending_, false))
        return;
    soundSave_.stop();
    // Reads the values as they are now, so the last choice is kept, and during a fade volume()
    // gives the setting rather than the lowered output.
    if (sound_)
        sound_->save({speed(), volume(), muted()});
}

std::optional<int> PlaybackSession::rememberedMark() const
{
    if (!positions_ || placeKey_.isEmpty())
        return std::nullopt;
    const std::optional<int> at = positions_->position(placeKey_);
    // Checked again against the present length, as a stored place may be too close to this
    // medium's end or beyond it.
    if (!at || !worthResuming(*at, player_.length()))
        return std::nullopt;
    return at;
}

void PlaybackSession::resume()
{
    if (!loaded())
        return;
    if (const std::optional<int> at = rememberedMark())
        seekTo(*at);
}

} // namespace morvane
