#include "player/player_control.h"
#include "player/seek_bar.h"
#include "window/keyboard_help.h"
#include "window/link_label.h"
#include "window/main_window.h"
#include "window/speed_button.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>

#include <functional>
#include <vector>

namespace morvane {

namespace {

struct Key
{
    QKeySequence keys;
    const char16_t *help;
    // Empty where the key belongs to a widget (the bar, the download window) or to the window's
    // own key handling (Space).
    std::function<void(TfrmMain &)> handler;
};

// The main window's keys. Each one runs the handler of a click, so it does what the click does.
const std::vector<Key> &keys()
{
    static const std::vector<Key> table = {
        {QKeySequence(Qt::Key_F5), u"방송 목록 새로고침", [](TfrmMain &w) { w.sbtnReloadClick(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_P), u"선택한 방송 재생 (방송 목록에서 Enter도 같음)",
         [](TfrmMain &w) {
             if (!w.refuseOpenWhileDownloading(false))
                 w.sbtnPlayClick();
         }},
        {QKeySequence(Qt::CTRL | Qt::Key_S), u"선택한 방송 다운로드",
         [](TfrmMain &w) { w.sbtnDownloadClick(); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), u"선택한 방송의 주소 복사",
         [](TfrmMain &w) { w.sbtnCopyURLClick(); }},
        {QKeySequence(Qt::Key_Space), u"재생/일시정지 (방송 목록과 버튼에 초점이 없을 때)",
         nullptr},
        {QKeySequence(Qt::CTRL | Qt::Key_Period), u"정지",
         [](TfrmMain &w) { w.playerControl().sbtnStopClick(); }},
        {QKeySequence(Qt::Key_Left), u"10초 뒤로 (재생 위치 막대에서)", nullptr},
        {QKeySequence(Qt::Key_Right), u"10초 앞으로 (재생 위치 막대에서)", nullptr},
        {QKeySequence(Qt::CTRL | Qt::Key_Left), u"10초 뒤로",
         [](TfrmMain &w) { w.playerControl().skip(-PlayerControl::kSkipBackMs); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Right), u"30초 앞으로",
         [](TfrmMain &w) { w.playerControl().skip(PlayerControl::kSkipForwardMs); }},
        {QKeySequence(Qt::Key_BracketRight), u"더 빠르게 (0.75배속에서 2배속까지)",
         [](TfrmMain &w) { w.playerControl().stepSpeed(1); }},
        {QKeySequence(Qt::Key_BracketLeft), u"더 느리게",
         [](TfrmMain &w) { w.playerControl().stepSpeed(-1); }},
        {QKeySequence(Qt::Key_Backspace), u"보통 속도 (1배속)",
         [](TfrmMain &w) { w.playerControl().setSpeed(1.0); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Up), u"음량 5% 크게",
         [](TfrmMain &w) { w.playerControl().stepVolume(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Down), u"음량 5% 작게",
         [](TfrmMain &w) { w.playerControl().stepVolume(-1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_M), u"소리 끄기/켜기",
         [](TfrmMain &w) { w.playerControl().toggleMute(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_R), u"기억한 곳부터 이어 듣기",
         [](TfrmMain &w) { w.playerControl().resumeClick(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), u"다음 방송 (목록에서 아래, 지난 방송)",
         [](TfrmMain &w) {
             if (!w.refuseOpenWhileDownloading(false))
                 w.PlayNextEpisode();
         }},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), u"이전 방송 (목록에서 위, 최근 방송)",
         [](TfrmMain &w) {
             if (!w.refuseOpenWhileDownloading(false))
                 w.PlayPreviousEpisode();
         }},
        {QKeySequence(Qt::CTRL | Qt::Key_G), u"날짜로 찾기 (목록에 없는 날의 방송도)",
         [](TfrmMain &w) { w.ShowFindDay(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), u"설정",
         [](TfrmMain &w) { w.sbtnOptionsClick(); }},
        {QKeySequence(Qt::Key_Escape), u"다운로드 창 닫기 (받는 중이면 취소를 묻습니다)", nullptr},
    };
    return table;
}

bool isEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

QString KeyboardHelpText()
{
    QString text;
    for (const Key &k : keys())
        text += QStringLiteral("  %1  %2\n")
                    .arg(k.keys.toString(QKeySequence::PortableText), -14)
                    .arg(QString::fromUtf16(k.help));
    return text;
}

void TfrmMain::buildKeys()
{
    // Reading order; the disabled start and stop buttons are skipped until something is open.
    QWidget *const order[] = {sbtnReload,  cmbList,     sbtnPlay,    sbtnDownload,
                              sbtnCopyURL, sbtnOpen,    sbtnStart,   sbtnStop,
                              prgPlay,     lblHomepage, sbtnOptions, sbtnOrloHomepage};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // As before the buttons took focus: the list has it when the window first opens.
    cmbList->setFocus(Qt::OtherFocusReason);
    cmbList->installEventFilter(this);
    cmbList->setAccessibleName(QStringLiteral("방송 목록"));
    // On Linux Qt names a combo box after its current entry and leaves its purpose to a label
    // relation: a hidden label keeps "방송 목록" heard once an episode is picked.
    auto *listLabel = new QLabel(QStringLiteral("방송 목록"), cmbList->parentWidget());
    listLabel->setObjectName(QStringLiteral("listLabel"));
    listLabel->setBuddy(cmbList);
    listLabel->hide();

    for (const Key &k : keys()) {
        if (!k.handler)
            continue;
        auto *shortcut = new QShortcut(k.keys, this);
        connect(shortcut, &QShortcut::activated, this,
                [this, handler = k.handler] { guarded([this, handler] { handler(*this); }); });
    }
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the closed list plays the selected episode; while the list is open, Enter picks.
    if (watched == cmbList && event->type() == QEvent::KeyPress &&
        isEnter(static_cast<QKeyEvent *>(event))) {
        guarded([this] {
            if (!refuseOpenWhileDownloading(false))
                sbtnPlayClick();
        });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    // Space reaches the window only when the widget with the focus does not use it: a focused
    // button clicks itself, the focused list opens.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            player->sbtnStartClick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace morvane
