/*
 * Reads the frame widths that the window manager keeps in a property of the window. If they are
 * not there yet, it sends a request and polls the property until four values arrive or the time
 * runs out. Failures return zero margins, which a caller cannot tell from a window without a
 * frame.
 */
#include "platform/gui/frame_extents.h"

#include <QWidget>

#if MORVANE_HAVE_XCB
#include "platform/gui/x11_window.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#endif

namespace morvane {

#if MORVANE_HAVE_XCB
namespace {

bool supportedByWm(xcb_connection_t *c, xcb_atom_t wanted)
{
    const std::vector<uint32_t> atoms = x11::ReadProperty32(
        c, x11::Root(c), x11::InternAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

} // namespace

QMargins FrameExtents(QWidget *window, int waitMs)
{
    xcb_connection_t *c = window ? x11::Connection() : nullptr;
    if (!c)
        return {};
    // winId() creates the native window if there is none yet, so this works before the window is
    // shown.
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t extents = x11::InternAtom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t request = x11::InternAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE || request == XCB_ATOM_NONE)
        return {};

    const auto read = [&] { return x11::ReadProperty32(c, w, extents, XCB_ATOM_CARDINAL, 4); };
    std::vector<uint32_t> v = read();
    if (v.size() != 4) {
        // Without this check, a window manager that never answers would cost the caller the whole
        // wait.
        if (!supportedByWm(c, request))
            return {};
        x11::AskWindowManager(c, w, request);
        xcb_flush(c);
        // The answer is a property change; reading it directly keeps Qt's event queue alone.
        const QDeadlineTimer deadline(waitMs);
        // The read comes before the deadline test, so even a wait of 0 reads once more after the
        // request.
        while ((v = read()).size() != 4) {
            if (deadline.hasExpired())
                return {};
            QThread::msleep(2);
        }
    }
    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                    static_cast<int>(v[3]));
}

#else

QMargins FrameExtents(QWidget *, int)
{
    return {};
}
#endif

} // namespace morvane
