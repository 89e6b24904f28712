#include "platform/gui/taskbar.h"

#include <QGuiApplication>
#include <QWidget>

#if MORVANE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>
#endif

namespace morvane {

#if MORVANE_HAVE_XCB
namespace {

xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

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

// The two atoms never change for a connection; ask the server once.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    static xcb_connection_t *cachedFor = nullptr;
    static xcb_atom_t state = XCB_ATOM_NONE, skip = XCB_ATOM_NONE;
    if (cachedFor != c) {
        state = internAtom(c, "_NET_WM_STATE");
        skip = internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
        cachedFor = c;
    }
    if (std::strcmp(name, "_NET_WM_STATE") == 0)
        return state;
    if (std::strcmp(name, "_NET_WM_STATE_SKIP_TASKBAR") == 0)
        return skip;
    return internAtom(c, name);
}

std::vector<xcb_atom_t> readStates(xcb_connection_t *c, xcb_window_t w, xcb_atom_t netWmState)
{
    std::vector<xcb_atom_t> states;
    const auto cookie = xcb_get_property(c, 0, w, netWmState, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return states;
    if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        states.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return states;
}

bool isMapped(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    if (!reply)
        return false;
    const bool mapped = reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return mapped;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

} // namespace

void SetTaskbarButton(QWidget *window, bool show)
{
    xcb_connection_t *c = x11Connection();
    if (!c || !window)
        return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skip = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;

    if (isMapped(c, w)) {
        // A mapped window asks the window manager, which owns the state from now on.
        xcb_client_message_event_t ev = {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = netWmState;
        ev.data.data32[0] = show ? 0 : 1; // _NET_WM_STATE_REMOVE / _NET_WM_STATE_ADD
        ev.data.data32[1] = skip;
        ev.data.data32[3] = 1; // source: a normal application
        xcb_send_event(c, 0, rootOf(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&ev));
    } else {
        // An unmapped one carries it in the property the window manager reads at the map; Qt
        // keeps foreign states when it maps the window.
        std::vector<xcb_atom_t> states = readStates(c, w, netWmState);
        std::erase(states, skip);
        if (!show)
            states.push_back(skip);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
    }
    xcb_flush(c);
}

#else

void SetTaskbarButton(QWidget *, bool) {}
#endif

} // namespace morvane
