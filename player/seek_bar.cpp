#include "player/seek_bar.h"

#include "platform/gui/accessible_factory.h"

#include "player/play_time.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QtMath>

namespace morvane {

namespace {

// A slider named for what it is, whose value is read as the time text. The bridge to the
// desktop's accessibility bus turns a value interface into bare numbers, so there is none: the
// text goes out as the accessible value and as the element's text.
class SeekBarAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit SeekBarAccessible(SeekBar *bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return bar()->timeText();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface, read only.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = bar()->timeText();
        if (endOffset < 0 || endOffset > all.size())
            endOffset = int(all.size());
        startOffset = qBound(0, startOffset, endOffset);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(bar()->timeText().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    SeekBar *bar() const { return static_cast<SeekBar *>(widget()); }
};

} // namespace

SeekBar::SeekBar(QWidget *parent) : QProgressBar(parent)
{
    InstallAccessibleFactory<SeekBar, SeekBarAccessible>();

    setTextVisible(false);
    setMouseTracking(true);
    // Tab reaches it; a click seeks and leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("재생 위치"));
}

QString SeekBar::timeText() const
{
    return FormatPlayTime(value() < minimum() ? minimum() : value()) + QStringLiteral(" / ") +
           FormatPlayTime(maximum());
}

void SeekBar::paintEvent(QPaintEvent *)
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // An empty range means nothing is loaded, not "busy": draw an empty bar, not the animation.
    if (option.minimum == option.maximum) {
        option.minimum = 0;
        option.maximum = 1;
        option.progress = 0;
    }
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_ProgressBar, option);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        focus.backgroundColor = palette().color(QPalette::Base);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void SeekBar::mousePressEvent(QMouseEvent *event)
{
    emit mouseDown(qFloor(event->position().x()), event->button());
    event->accept();
}

void SeekBar::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(qFloor(event->position().x()));
    event->accept();
}

void SeekBar::leaveEvent(QEvent *event)
{
    emit mouseLeft();
    QProgressBar::leaveEvent(event);
}

void SeekBar::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        emit stepKey(event->key() == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    QProgressBar::keyPressEvent(event);
}

} // namespace morvane
