#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

namespace morvane {

// Gives the keyboard focus back when a window of ours closes while it has the focus: to the
// window that had it when the closed one opened, else to the main window. Window managers such
// as openbox hand the focus back on their own only to windows listed in a taskbar, so with the
// taskbar button off a closed dialog or box left no window focused and every key went nowhere.
class FocusReturn : public QObject
{
public:
    explicit FocusReturn(QWidget &main);
    ~FocusReturn() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void returnFocus(QWidget *closing);

    QWidget &main_;
    QPointer<QWidget> active_; // the window of ours that has the focus
    quint64 shown_ = 0;        // windows shown so far
    QHash<const QWidget *, QPointer<QWidget>> openedFrom_;
};

} // namespace morvane
