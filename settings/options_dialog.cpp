#include "settings/options_dialog.h"

#include "platform/prompts.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace morvane {

namespace {

// The designed client area; the dialog is not resizable.
constexpr int kWidth = 421;
constexpr int kHeight = 355;
// Gap between a labelled edit and the label above it.
constexpr int kLabelSpacing = 3;

// The designed sizes suit an 8-point font. With the desktop's own, usually larger, font a
// caption could be cut off: such a control grows to the width its text needs, never past its
// group's right edge, and a label also to the height it needs.
void fitToText(QWidget *w)
{
    const QSize hint = w->sizeHint();
    QRect r = w->geometry();
    if (hint.width() > r.width())
        r.setWidth(hint.width());
    if (const QWidget *parent = w->parentWidget(); r.right() > parent->width() - 4)
        r.setRight(std::max(w->geometry().right(), parent->width() - 4));
    if (qobject_cast<QLabel *>(w) && hint.height() > r.height())
        r.setHeight(hint.height());
    w->setGeometry(r);
}

QGroupBox *groupBox(const QString &title, const QRect &geometry, QWidget *parent)
{
    auto *g = new QGroupBox(title, parent);
    g->setGeometry(geometry);
    return g;
}

// An edit with its caption above it; the label takes the height its text needs and ends just
// above the edit, so a larger font grows it upwards rather than clipping it.
QLineEdit *labelledEdit(const QString &caption, const QRect &geometry, QWidget *parent,
                        QLabel *&label)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    label = new QLabel(caption, parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(edit);
    const QSize hint = label->sizeHint();
    label->setGeometry(geometry.left(), geometry.top() - kLabelSpacing - hint.height(),
                       hint.width(), hint.height());
    return edit;
}

QCheckBox *checkBox(const QString &caption, const QRect &geometry, QWidget *parent)
{
    auto *c = new QCheckBox(caption, parent);
    c->setGeometry(geometry);
    fitToText(c);
    return c;
}

QPushButton *button(const QString &caption, const QRect &geometry, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setGeometry(geometry);
    return b;
}

} // namespace

TfrmOptions::TfrmOptions(Prompts &prompts, QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      prompts_(prompts)
{
    // ShowOptions puts the application title in front of it at every showing.
    setWindowTitle(QStringLiteral("환경설정"));
    setFixedSize(kWidth, kHeight);
    setSizeGripEnabled(false);
    // It blocks the main window only: the tray icon and its menu stay usable meanwhile.
    setWindowModality(Qt::WindowModal);

    grbRSS = groupBox(QStringLiteral("Orlo RSS 정보"), QRect(3, 1, 415, 110), this);
    ledtRSS =
        labelledEdit(QStringLiteral("Orlo RSS URL"), QRect(15, 37, 386, 21), grbRSS, ledtRSSLabel);
    ledtDownURLFmt = labelledEdit(QStringLiteral("Download URL Format"), QRect(15, 79, 386, 21),
                                  grbRSS, ledtDownURLFmtLabel);

    GroupBox1 = groupBox(QStringLiteral("Orlo MP3"), QRect(3, 115, 415, 117), this);
    ledtDownPath = labelledEdit(QStringLiteral("MP3 다운로드 경로"), QRect(15, 39, 356, 21),
                                GroupBox1, ledtDownPathLabel);
    btnDownPath = button(QStringLiteral("..."), QRect(373, 39, 28, 21), GroupBox1);
    btnDownPath->setAccessibleName(QStringLiteral("MP3 다운로드 경로 선택"));
    chkLastDownPath =
        checkBox(QStringLiteral("마지막 저장 위치 기억"), QRect(15, 67, 221, 17), GroupBox1);
    chkPlayAfterDown =
        checkBox(QStringLiteral("MP3 다운로드 후 바로 재생"), QRect(15, 90, 221, 17), GroupBox1);

    grbUI = groupBox(QStringLiteral("사용자 인터페이스"), QRect(3, 238, 415, 73), this);
    Label1 = new QLabel(QStringLiteral("아이콘 표시"), grbUI);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(15, 21, 63, 13);
    fitToText(Label1);
    chkTaskBarIcon = checkBox(QStringLiteral("작업표시줄"), QRect(154, 20, 97, 17), grbUI);
    chkTrayIcon = checkBox(QStringLiteral("트레이"), QRect(293, 20, 97, 17), grbUI);
    chkSaveLastPosition =
        checkBox(QStringLiteral("프로그램 마지막 위치 저장"), QRect(15, 48, 161, 17), grbUI);

    btnOK = button(QStringLiteral("확    인"), QRect(263, 325, 75, 25), this);
    btnCancel = button(QStringLiteral("취    소"), QRect(343, 325, 75, 25), this);
    // The blanks only space the letters on screen; a screen reader says the word.
    btnOK->setAccessibleName(QStringLiteral("확인"));
    btnCancel->setAccessibleName(QStringLiteral("취소"));
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);

    // The controls go by their names, as the settings code and the tests speak of them.
    const std::pair<QWidget *, const char16_t *> names[] = {
        {grbRSS, u"grbRSS"},
        {ledtRSS, u"ledtRSS"},
        {ledtRSSLabel, u"ledtRSSLabel"},
        {ledtDownURLFmt, u"ledtDownURLFmt"},
        {ledtDownURLFmtLabel, u"ledtDownURLFmtLabel"},
        {GroupBox1, u"GroupBox1"},
        {ledtDownPath, u"ledtDownPath"},
        {ledtDownPathLabel, u"ledtDownPathLabel"},
        {btnDownPath, u"btnDownPath"},
        {chkLastDownPath, u"chkLastDownPath"},
        {chkPlayAfterDown, u"chkPlayAfterDown"},
        {grbUI, u"grbUI"},
        {Label1, u"Label1"},
        {chkTaskBarIcon, u"chkTaskBarIcon"},
        {chkTrayIcon, u"chkTrayIcon"},
        {chkSaveLastPosition, u"chkSaveLastPosition"},
        {btnOK, u"btnOK"},
        {btnCancel, u"btnCancel"},
    };
    for (const auto &[widget, name] : names)
        widget->setObjectName(QString::fromUtf16(name));

    // The download group comes last, after the two buttons.
    QWidget *const order[] = {
        ledtRSS,   ledtDownURLFmt, chkTaskBarIcon,  chkTrayIcon, chkSaveLastPosition, btnOK,
        btnCancel, ledtDownPath,   chkLastDownPath, btnDownPath, chkPlayAfterDown};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // `toggled`, not `clicked`: a screen reader's Toggle action and setChecked never click, and
    // the rule has to hold however a box changes.
    connect(chkTaskBarIcon, &QCheckBox::toggled, this,
            [this] { OnClickDisplayIcon(chkTaskBarIcon); });
    connect(chkTrayIcon, &QCheckBox::toggled, this, [this] { OnClickDisplayIcon(chkTrayIcon); });
    connect(btnDownPath, &QPushButton::clicked, this, &TfrmOptions::btnDownPathClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmOptions::feedAddress() const
{
    return ledtRSS->text();
}

void TfrmOptions::setTaskbarNote(const QString &note)
{
    chkTaskBarIcon->setToolTip(note);
}

void TfrmOptions::fill(const Settings &settings)
{
    // Each edit shows its text from the start: setText leaves it scrolled to the end.
    for (const auto &[edit, text] :
         {std::pair{ledtRSS, &settings.rssUrl}, std::pair{ledtDownURLFmt, &settings.urlFormat},
          std::pair{ledtDownPath, &settings.savePath}}) {
        edit->setText(*text);
        edit->setCursorPosition(0);
    }
    chkLastDownPath->setChecked(settings.saveLastPath);
    chkPlayAfterDown->setChecked(settings.playAfterDown);
    {
        // The file's pair is shown as it is, even both off, and the way there may pass through
        // both off: the rule is for the user's changes only.
        const QScopedValueRollback filling(settingIconBoxes_, true);
        chkTaskBarIcon->setChecked(settings.showTaskbar);
        chkTrayIcon->setChecked(settings.showTray);
    }
    chkSaveLastPosition->setChecked(settings.saveLastPos);
}

void TfrmOptions::store(Settings &settings) const
{
    settings.urlFormat = ledtDownURLFmt->text();
    settings.savePath = ledtDownPath->text();
    settings.saveLastPath = chkLastDownPath->isChecked();
    settings.playAfterDown = chkPlayAfterDown->isChecked();
    settings.showTaskbar = chkTaskBarIcon->isChecked();
    settings.showTray = chkTrayIcon->isChecked();
    settings.saveLastPos = chkSaveLastPosition->isChecked();
}

void TfrmOptions::OnClickDisplayIcon(QCheckBox *sender)
{
    if (settingIconBoxes_ || chkTaskBarIcon->isChecked() || chkTrayIcon->isChecked())
        return;
    // Checked again before the message: its modal loop still lets an accessibility action or a
    // queued event through, and neither may find both off. The guard keeps this setChecked's
    // own `toggled` from re-entering.
    {
        const QScopedValueRollback restoring(settingIconBoxes_, true);
        sender->setChecked(true);
    }
    prompts_.showMessage(
        QStringLiteral("아이콘 표시 설정은 적어도 둘 중 하나는 선택 되어야 합니다."));
}

void TfrmOptions::btnDownPathClick()
{
    const QString folder =
        prompts_.chooseFolder(this, QStringLiteral("MP3를 저장할 폴더를 선택하세요."));
    if (!folder.isEmpty())
        ledtDownPath->setText(folder);
}

void TfrmOptions::setVisible(bool visible)
{
    // QDialog centres itself over its parent only while it has never been moved.
    if (visible && !isVisible())
        setAttribute(Qt::WA_Moved, false);
    QDialog::setVisible(visible);
}

void TfrmOptions::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace morvane
