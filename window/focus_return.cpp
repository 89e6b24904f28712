#include "window/focus_return.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace morvane {

namespace {

// Dialogs, boxes and tool windows; menus, pop-ups and tips come and go without the focus.
QWidget *ownWindow(QObject *object)
{
    if (!object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (!w->isWindow())
        return nullptr;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool ? w : nullptr;
}

bool canTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && !w->isMinimized();
}

} // namespace

FocusReturn::FocusReturn(QWidget &main) : main_(main)
{
    qApp->installEventFilter(this);
}

FocusReturn::~FocusReturn()
{
    qApp->removeEventFilter(this);
}

bool FocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *w = ownWindow(watched);
    if (!w)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        active_ = w;
        break;
    case QEvent::WindowDeactivate:
        // A window being hidden is unmapped before it loses the focus; one still mapped lost
        // it to another program or window, and then nothing is handed back.
        if (active_ == w && w->testAttribute(Qt::WA_Mapped))
            active_ = nullptr;
        break;
    case QEvent::Show:
        // Spontaneous shows and hides are the window manager's minimising and restoring.
        if (!event->spontaneous() && w != &main_) {
            ++shown_;
            openedFrom_.insert(w, active_ != w ? active_ : nullptr);
        }
        break;
    case QEvent::Hide:
        if (!event->spontaneous() && w != &main_)
            returnFocus(w);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusReturn::returnFocus(QWidget *closing)
{
    const QPointer<QWidget> from = openedFrom_.take(closing);
    if (active_ != closing)
        return;
    active_ = nullptr;
    const QPointer<QWidget> target = canTakeFocus(from) ? from.data() : &main_;
    // Once the window manager has seen the closing window go: until then it would hand the
    // focus to that window again, as the modal child of the target. A window shown meanwhile
    // (the download window after the save dialog) keeps the focus it takes.
    const quint64 shownBefore = shown_;
    QTimer::singleShot(0, this, [this, target, shownBefore] {
        if (shown_ == shownBefore && !active_ && canTakeFocus(target))
            target->activateWindow();
    });
}

} // namespace morvane
