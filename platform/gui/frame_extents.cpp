#include "platform/gui/frame_extents.h"

#include <QGuiApplication>
#include <QWidget>

#if MORVANE_HAVE_XCB
#include <QDeadlineTimer>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace morvane {

#if MORVANE_HAVE_XCB
namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

// Up to `count` 32-bit items of a property of `type`; the number read.
int readCardinals(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                  uint32_t *out, int count)
{
    const auto cookie = xcb_get_property(c, 0, w, property, type, 0, static_cast<uint32_t>(count));
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return 0;
    int n = 0;
    if (reply->type == type && reply->format == 32) {
        n = std::min(count, xcb_get_property_value_length(reply) / 4);
        std::memcpy(out, xcb_get_property_value(reply), static_cast<std::size_t>(n) * 4);
    }
    std::free(reply);
    return n;
}

bool supportedByWm(xcb_connection_t *c, xcb_window_t root, xcb_atom_t wanted)
{
    const xcb_atom_t supported = internAtom(c, "_NET_SUPPORTED");
    const auto cookie = xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return false;
    bool found = false;
    if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int n = xcb_get_property_value_length(reply) / 4;
        found = std::find(atoms, atoms + n, wanted) != atoms + n;
    }
    std::free(reply);
    return found;
}

} // namespace

QMargins FrameExtents(QWidget *window, int waitMs)
{
    if (!window || QGuiApplication::platformName() != u"xcb")
        return {};
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return {};
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE || request == XCB_ATOM_NONE)
        return {};

    uint32_t v[4] = {};
    if (readCardinals(c, w, extents, XCB_ATOM_CARDINAL, v, 4) != 4) {
        if (!supportedByWm(c, root, request))
            return {};
        xcb_client_message_event_t ev = {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = request;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&ev));
        xcb_flush(c);
        // The answer is a property change; reading it directly keeps Qt's event queue alone.
        const QDeadlineTimer deadline(waitMs);
        while (readCardinals(c, w, extents, XCB_ATOM_CARDINAL, v, 4) != 4) {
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
