#include "platform/gui/taskbar.h"

#include <QEvent>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <windows.h>

#include <shobjidl.h> // after windows.h, which it needs

namespace morvane {

namespace {

constexpr const char *kHidden = "morvaneTaskbarHidden";

// The shell's taskbar list drops and adds a window's button; the window keeps its own frame.
void applyTo(QWidget *window)
{
    ITaskbarList *list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                reinterpret_cast<void **>(&list))) ||
        !list)
        return;
    if (SUCCEEDED(list->HrInit())) {
        const HWND hwnd = reinterpret_cast<HWND>(window->winId());
        if (window->property(kHidden).toBool())
            list->DeleteTab(hwnd);
        else
            list->AddTab(hwnd);
    }
    list->Release();
}

// The shell adds the button again each time the window is shown.
class ShowWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *window = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, window, [window] { applyTo(window); });
        }
        return false;
    }
};

} // namespace

void SetTaskbarButton(QWidget *window, bool show)
{
    if (!window)
        return;
    if (!window->property(kHidden).isValid()) {
        if (show)
            return; // never hidden: nothing to undo
        window->installEventFilter(new ShowWatch(window));
    }
    window->setProperty(kHidden, !show);
    if (window->isVisible())
        applyTo(window);
}

} // namespace morvane
