/*
 * Makes a plain label act as a link for the mouse, the keyboard and screen readers. All three
 * routes end in the activated() signal, and what opens is left to whoever connects to it. The
 * constructor registers the accessible class, which reads the label's text and emits the same
 * signal for a press action.
 */
#include "window/link_label.h"

#include "platform/gui/accessible_factory.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace morvane {

namespace {

class LinkLabelAccessible : public QAccessibleWidget
{
public:
    explicit LinkLabelAccessible(LinkLabel *label) : QAccessibleWidget(label, QAccessible::Link)
    {
        // The string must match the signal's signature, as Qt looks it up by name at run time.
        addControllingSignal(QStringLiteral("activated()"));
    }

    QString text(QAccessible::Text t) const override
    {
        // The leading blank only spaces the label on screen.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return label()->text().trimmed();
        if (t == QAccessible::Value)
            return label()->text().trimmed();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            emit label()->activated();
    }

private:
    LinkLabel *label() const { return static_cast<LinkLabel *>(widget()); }
};

} // namespace

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    InstallAccessibleFactory<LinkLabel, LinkLabelAccessible>();

    setTextFormat(Qt::PlainText);
    // Drawn in the palette's link colour, looked up at every paint: it reads on a dark theme and
    // follows a change of palette, as a fixed colour would not.
    setForegroundRole(QPalette::Link);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click does not move the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    // Any further press overwrites the flag, so pressing the right button while the left is held
    // cancels the click.
    leftPressed_ = event->button() == Qt::LeftButton;
    // An ignored press would pass to the parent, and the release would then not come here.
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = event->button() == Qt::LeftButton && leftPressed_ &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        leftPressed_ = false;
    event->accept();
    // Emitted last, when the press state is already reset, so a slot that opens a window or runs
    // an event loop finds the label ready for the next click.
    if (click)
        emit activated();
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    // Keypad Enter carries the keypad modifier, which is masked out; Ctrl+Enter still goes to the
    // base class. A held key counts once, so it cannot open page after page.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()) {
        event->accept();
        emit activated();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // The focus frame is drawn over the finished text, and only while the keyboard focus is here.
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace morvane
