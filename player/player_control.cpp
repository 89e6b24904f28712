#include "player/player_control.h"

#include "platform/error.h"
#include "platform/gui/prompts.h"
#include "platform/gui/report_errors.h"
#include "platform/media/media_player.h"
#include "player/button_images.h"
#include "player/play_time.h"
#include "player/position_store.h"
#include "player/seek_bar.h"
#include "player/sound_store.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

namespace morvane {

PlayerControl::PlayerControl(const PlayerWidgets &w, MediaPlayer &player, Prompts &prompts,
                             QObject *parent)
    : QObject(parent), w_(w), player_(player), prompts_(prompts)
{
    // Picture buttons: the screen reader's name says what the picture shows.
    w_.sbtnOpen->setIcon(ButtonImage(0));
    w_.sbtnOpen->setAccessibleName(QStringLiteral("열기"));
    putStartImage(1);
    w_.sbtnStop->setIcon(ButtonImage(3));
    w_.sbtnStop->setAccessibleName(QStringLiteral("정지"));
    w_.sbtnStart->setEnabled(false);
    w_.sbtnStop->setEnabled(false);
    w_.prgPlay->setRange(0, 0);
    w_.lblTimePlay->setText(FormatPlayTime(0));
    w_.lblTimeFull->setText(FormatPlayTime(0));

    Timer.setInterval(1000);
    connect(&Timer, &QTimer::timeout, this, &PlayerControl::TimerTimer);
    Timer.start();

    // Each save replaces and syncs the file: a burst of volume steps from the desktop must not
    // turn into a burst of disk syncs.
    soundSave_.setSingleShot(true);
    soundSave_.setInterval(kSoundSaveMs);
    connect(&soundSave_, &QTimer::timeout, this, &PlayerControl::saveSound);

    player_.setNotify(true);
    player_.setTimeFormatMilliseconds();
    connect(&player_, &MediaPlayer::notify, this, &PlayerControl::MediaPlayerNotify,
            Qt::QueuedConnection);

    connect(w_.sbtnStart, &QAbstractButton::clicked, this, &PlayerControl::sbtnStartClick);
    connect(w_.sbtnStop, &QAbstractButton::clicked, this, &PlayerControl::sbtnStopClick);
    connect(w_.prgPlay, &SeekBar::mouseDown, this, &PlayerControl::prgPlayMouseDown);
    connect(w_.prgPlay, &SeekBar::mouseMoved, this, &PlayerControl::prgPlayMouseMove);
    connect(w_.prgPlay, &SeekBar::mouseLeft, this, &PlayerControl::prgPlayMouseLeave);
    connect(w_.prgPlay, &SeekBar::stepKey, this, &PlayerControl::prgPlayStepKey);
}

PlayerControl::~PlayerControl()
{
    saveSound();
}

void PlayerControl::guarded(const std::function<void()> &handler)
{
    ReportErrors(prompts_, handler);
}

namespace {

bool worthResuming(int ms, int length)
{
    return length > 0 && ms > PlayerControl::kResumeMarginMs &&
           ms < length - PlayerControl::kResumeMarginMs;
}

} // namespace

void PlayerControl::RememberPosition()
{
    const int mode = player_.mode();
    if (!positions_ || medium_.isEmpty() ||
        (mode != MediaPlayer::Playing && mode != MediaPlayer::Paused))
        return;
    const int at = player_.position();
    if (worthResuming(at, player_.length()))
        positions_->remember(medium_, at);
    else if (at > kResumeMarginMs)
        positions_->forget(medium_);
    // Near the start (a Play after Stop, a look at the opening): a mark further on stays.
}

bool PlayerControl::OpenMedium(const QString &medium)
{
    RememberPosition(); // switching away
    resumeAtMs_ = -1;
    try {
        const int mode = player_.mode();
        if (mode == MediaPlayer::Playing || mode == MediaPlayer::Paused) {
            player_.stop();
            player_.setPosition(0);
        }
        player_.setNotify(true);
        player_.close();
        medium_.clear();
        mediumTitle_.clear();
        player_.setFileName(medium);
        player_.setNotify(true);
        player_.open();
        medium_ = medium;
    } catch (const std::exception &e) {
        // The fixed words, and below them what actually went wrong, as a download failure says.
        const auto *own = dynamic_cast<const Error *>(&e);
        const QString reason = own ? own->message() : QString::fromLocal8Bit(e.what());
        QString text = QStringLiteral("MCI 초기화 에러\n사운드 카드를 점겅해 주세요");
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        prompts_.showMessage(text);
        return false;
    } catch (...) {
        prompts_.showMessage(QStringLiteral("MCI 초기화 에러\n사운드 카드를 점겅해 주세요"));
        return false;
    }
    const int length = player_.length();
    if (positions_) {
        const int at = positions_->position(medium).value_or(-1);
        if (worthResuming(at, length))
            resumeAtMs_ = at;
    }
    w_.prgPlay->setMinimum(0);
    w_.prgPlay->setMaximum(length);
    w_.lblTimeFull->setText(FormatPlayTime(length));
    return true;
}

void PlayerControl::StartPlaying()
{
    // The window does not respond during the wait: a plain sleep, no events handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(openWaitMs_));
    const int resumeAt = std::exchange(resumeAtMs_, -1);
    guarded([this, resumeAt] {
        // Stopped at 0 after the open: the back end takes the position and plays from there.
        if (resumeAt >= 0)
            player_.setPosition(resumeAt);
        player_.setNotify(true);
        player_.play();
    });
}

bool PlayerControl::loaded() const
{
    return w_.prgPlay->maximum() >= 1 && player_.length() >= 1;
}

void PlayerControl::putStartImage(int index)
{
    w_.sbtnStart->setIcon(ButtonImage(index));
    w_.sbtnStart->setAccessibleName(index == 2 ? QStringLiteral("일시정지")
                                               : QStringLiteral("재생"));
}

void PlayerControl::sbtnStartClick()
{
    if (!loaded())
        return;
    guarded([this] {
        player_.setNotify(true);
        switch (player_.mode()) {
        case MediaPlayer::Stopped:
        case MediaPlayer::Paused:
            player_.play();
            putStartImage(2);
            break;
        case MediaPlayer::Playing:
            player_.pause();
            putStartImage(1);
            break;
        default:
            break; // the request stays armed
        }
    });
}

void PlayerControl::sbtnStopClick()
{
    if (!loaded())
        return;
    guarded([this] {
        player_.setNotify(true);
        const int mode = player_.mode();
        if (mode == MediaPlayer::Playing || mode == MediaPlayer::Paused) {
            RememberPosition();
            player_.stop();
            player_.setPosition(0);
            putStartImage(1);
        }
    });
}

void PlayerControl::MediaPlayerNotify()
{
    switch (player_.mode()) {
    case MediaPlayer::NotReady:
        putStartImage(1);
        w_.sbtnStart->setEnabled(false);
        w_.sbtnStop->setEnabled(false);
        break;
    case MediaPlayer::Playing:
        putStartImage(2);
        w_.sbtnStart->setEnabled(true);
        w_.sbtnStop->setEnabled(true);
        break;
    case MediaPlayer::Stopped:
        // Played to the end: the next opening starts from the beginning.
        if (positions_ && !medium_.isEmpty() && player_.length() > 0 &&
            player_.position() >= player_.length())
            positions_->forget(medium_);
        [[fallthrough]];
    case MediaPlayer::Paused:
    case MediaPlayer::Open:
        putStartImage(1);
        w_.sbtnStart->setEnabled(true);
        w_.sbtnStop->setEnabled(true);
        break;
    default:
        break; // recording or seeking: left as they are
    }
}

void PlayerControl::TimerTimer()
{
    if (!loaded())
        return;
    const int p = player_.position();
    w_.prgPlay->setValue(p);
    w_.lblTimePlay->setText(FormatPlayTime(p));
}

void PlayerControl::prgPlayMouseDown(int x, Qt::MouseButton)
{
    if (!loaded())
        return;
    seekTo(SeekTarget(player_.length(), x, w_.prgPlay->width()));
}

void PlayerControl::seekTo(int ms)
{
    if (!loaded())
        return;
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

void PlayerControl::prgPlayStepKey(int direction)
{
    skip(direction * kStepKeyMs);
}

void PlayerControl::skip(int ms)
{
    if (!loaded())
        return;
    // Held inside the medium as a click is: a play from the very end would start again at 0.
    const qint64 t = qint64(player_.position()) + ms;
    seekTo(int(std::clamp<qint64>(t, 0, player_.length() - 1)));
}

double PlayerControl::speed() const
{
    return player_.speed();
}

int PlayerControl::volume() const
{
    return player_.volume();
}

bool PlayerControl::muted() const
{
    return player_.muted();
}

void PlayerControl::setSpeed(double factor)
{
    if (!loaded() || !std::isfinite(factor))
        return;
    const auto nearest =
        std::min_element(kSpeeds.begin(), kSpeeds.end(), [factor](double a, double b) {
            return std::abs(a - factor) < std::abs(b - factor);
        });
    player_.setSpeed(*nearest);
    soundChosen();
}

void PlayerControl::stepSpeed(int direction)
{
    const auto at = std::min_element(kSpeeds.begin(), kSpeeds.end(), [this](double a, double b) {
        return std::abs(a - speed()) < std::abs(b - speed());
    });
    const auto i =
        std::clamp<std::ptrdiff_t>(at - kSpeeds.begin() + direction, 0, std::ssize(kSpeeds) - 1);
    setSpeed(kSpeeds[static_cast<std::size_t>(i)]);
}

void PlayerControl::setVolume(int percent)
{
    if (!loaded())
        return;
    player_.setMuted(false);
    player_.setVolume(std::clamp(percent, 0, 100));
    soundChosen();
}

void PlayerControl::stepVolume(int direction)
{
    setVolume(volume() + direction * kVolumeStep);
}

void PlayerControl::toggleMute()
{
    if (!loaded())
        return;
    player_.setMuted(!player_.muted());
    soundChosen();
}

void PlayerControl::setSoundStore(SoundStore *store)
{
    saveSound(); // what the old store still owes
    sound_ = store;
    if (!sound_)
        return;
    const SoundChoice c = sound_->load();
    player_.setSpeed(c.speed);
    player_.setVolume(c.volume);
    player_.setMuted(c.muted);
    showSpeed();
    emit soundChanged();
}

void PlayerControl::showSpeed()
{
    // Not in the labels' texts, which stay times.
    const QString tip =
        speed() == 1.0 ? QString() : QStringLiteral("%1배속").arg(QString::number(speed()));
    w_.lblTimePlay->setToolTip(tip);
    w_.lblTimeFull->setToolTip(tip);
}

void PlayerControl::soundChosen()
{
    showSpeed();
    if (sound_ && !std::exchange(soundPending_, true))
        soundSave_.start();
    emit soundChanged();
}

void PlayerControl::saveSound()
{
    if (!std::exchange(soundPending_, false))
        return;
    soundSave_.stop();
    if (sound_)
        sound_->save({speed(), volume(), muted()});
}

std::optional<int> PlayerControl::rememberedMark() const
{
    if (!positions_ || medium_.isEmpty())
        return std::nullopt;
    const std::optional<int> at = positions_->position(medium_);
    if (!at || !worthResuming(*at, player_.length()))
        return std::nullopt;
    return at;
}

void PlayerControl::resumeClick()
{
    if (!loaded())
        return;
    if (const std::optional<int> at = rememberedMark())
        seekTo(*at);
}

void PlayerControl::prgPlayMouseMove(int x)
{
    if (!loaded())
        return;
    w_.lblTimeFull->setText(FormatPlayTime(SeekTarget(player_.length(), x, w_.prgPlay->width())));
}

void PlayerControl::prgPlayMouseLeave()
{
    if (!loaded())
        return;
    w_.lblTimeFull->setText(FormatPlayTime(player_.length()));
}

} // namespace morvane
