#include "download/download_window.h"

#include "platform/file_names.h"
#include "platform/prompts.h"
#include "platform/text_codec.h"
#include "session/download_job.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace morvane {

namespace {

constexpr int kClientWidth = 260;
constexpr int kBarHeight = 18;

QString megabytes(quint64 bytes)
{
    // QString::asprintf formats in the C locale: always a decimal point.
    return QString::asprintf("%3.3f", static_cast<double>(bytes) / 1048576.0);
}

} // namespace

TfrmDownload::TfrmDownload(QWidget *mainWindow, DownloadJob &job, Prompts &prompts,
                           std::function<bool()> playAfterDown,
                           std::function<void(const QByteArray &)> playFile, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow), job_(job), prompts_(prompts),
      playAfterDown_(std::move(playAfterDown)), playFile_(std::move(playFile))
{
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral("Download"));

    lblDownload = new QLabel(QStringLiteral("Downloading..."), this);
    lblDownload->setObjectName(QStringLiteral("lblDownload"));
    lblDownload->setTextFormat(Qt::PlainText);
    prgDownload = new QProgressBar(this);
    prgDownload->setObjectName(QStringLiteral("prgDownload"));
    prgDownload->setRange(0, 100);
    prgDownload->setValue(0);
    prgDownload->setTextVisible(false);
    prgDownload->setFixedHeight(kBarHeight);
    prgDownload->setAccessibleName(
        QStringLiteral("다운로드 진행률")); // the text above says the sizes

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 1, 0, 0);
    rows->setSpacing(1);
    rows->addWidget(lblDownload);
    rows->addStretch(1);
    rows->addWidget(prgDownload);

    const int height = std::max(33, 1 + lblDownload->sizeHint().height() + 1 + kBarHeight);
    setFixedSize(kClientWidth, height);

    // A download the program started itself runs without this window; its notice tells the end.
    connect(&job_, &DownloadJob::started, this, [this](const QString &url, const QString &path) {
        if (job_.unattended())
            return;
        PrepareDownload(url, path);
        show();
    });
    connect(&job_, &DownloadJob::progress, this, [this](quint64 received, quint64 total) {
        if (!job_.unattended())
            UpdateProgress(received, total);
    });
    connect(&job_, &DownloadJob::finished, this,
            [this](DownloadJob::Outcome outcome, const QString &reason) {
                if (!job_.unattended())
                    ReportOutcome(int(outcome), reason);
            });
}

void TfrmDownload::PrepareDownload(const QString &, const QString &path)
{
    const QString fileName = ExtractFileName(path);
    // Minimised with the main window into the tray, it would keep that state while hidden and
    // come back minimised, and the window manager would take the main window down with it.
    if (isHidden())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    prgDownload->setRange(0, 100);
    prgDownload->setValue(0);
    if (!fileName.isEmpty()) {
        lblDownload->setText(QStringLiteral("Downloading...  "));
        setWindowTitle(QStringLiteral("Download ") + fileName);
    }
}

void TfrmDownload::UpdateProgress(quint64 progress, quint64 progressMax)
{
    if (progressMax == 0)
        return;
    // Whole percent, exact in integers (2 of 3 is 66) and without overflow for huge files.
    const quint64 position =
        progress / progressMax * 100 + progress % progressMax * 100 / progressMax;
    // Past the total the bar just stands full; QProgressBar would ignore an outside value.
    prgDownload->setValue(static_cast<int>(std::min<quint64>(position, 100)));
    lblDownload->setText(QStringLiteral("Downloading... ( ") + megabytes(progress) + u'/' +
                         megabytes(progressMax) + QStringLiteral(" MB )"));
}

void TfrmDownload::closeEvent(QCloseEvent *event)
{
    FormClose(event);
}

void TfrmDownload::FormClose(QCloseEvent *event)
{
    if (!job_.isRunning() || outcomeTold_) {
        event->accept(); // hides; the window lives as long as the program
        return;
    }
    if (prompts_.confirm(this, QStringLiteral("다운로드가 진행중입니다.\n\n취소하시겠습니까?"),
                         Prompts::Icon::Warning) == Prompts::Answer::Yes)
        job_.cancel();
    event->ignore();
}

void TfrmDownload::showEvent(QShowEvent *event)
{
    if (mainWindow_ && !event->spontaneous()) {
        const QRect over = mainWindow_->frameGeometry();
        move(over.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    QWidget::showEvent(event);
    // A shown window takes the focus, as the main window's Alt+F4 must not reach the program's
    // close question during a transfer. Qt asks once the window is mapped.
    if (!event->spontaneous())
        activateWindow();
}

void TfrmDownload::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmDownload::ReportOutcome(int outcome, const QString &reason)
{
    // Closed, not only hidden, as every end of a job has closed it: the job still counts as
    // running until this returns, which must not bring up the cancel question.
    const auto closeAfter = qScopeGuard([this] {
        outcomeTold_ = true;
        close();
        outcomeTold_ = false;
    });
    switch (DownloadJob::Outcome(outcome)) {
    case DownloadJob::Outcome::Quit:
        return; // the program is ending: nobody is left to ask or tell
    case DownloadJob::Outcome::Succeeded: {
        const QByteArray path = ToAnsi(job_.path());
        if (playAfterDown_()) {
            playFile_(path);
        } else if (prompts_.question(
                       QStringLiteral("다운로드를 완료하였습니다.\n\n다둔로드 받은 파일을 "
                                      "재생하시겠습니까?"),
                       QStringLiteral("다운로드 완료"), Prompts::Icon::Information,
                       true) == Prompts::Answer::Yes) {
            playFile_(path);
        }
        return;
    }
    case DownloadJob::Outcome::Canceled:
        prompts_.showMessage(QStringLiteral("다운로드가 취소되었습니다."));
        return;
    case DownloadJob::Outcome::Failed:
        break;
    }
    QString text = QStringLiteral("다운로드 실패!");
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    prompts_.showMessage(text);
}

} // namespace morvane
