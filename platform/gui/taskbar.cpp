#include "platform/gui/taskbar.h"

#include <QWidget>

#if MORVANE_HAVE_XCB
#include "platform/gui/x11_window.h"

#include <algorithm>
#include <cstring>
#include <vector>
#endif

namespace morvane {

#if MORVANE_HAVE_XCB
namespace {

// The two atoms never change for a connection; ask the server once.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    static xcb_connection_t *cachedFor = nullptr;
    static xcb_atom_t state = XCB_ATOM_NONE, skip = XCB_ATOM_NONE;
    if (cachedFor != c) {
        state = x11::InternAtom(c, "_NET_WM_STATE");
        skip = x11::InternAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
        cachedFor = c;
    }
    if (std::strcmp(name, "_NET_WM_STATE") == 0)
        return state;
    if (std::strcmp(name, "_NET_WM_STATE_SKIP_TASKBAR") == 0)
        return skip;
    return x11::InternAtom(c, name);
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

} // namespace

void SetTaskbarButton(QWidget *window, bool show)
{
    xcb_connection_t *c = x11::Connection();
    if (!c || !window)
        return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skip = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;

    if (isMapped(c, w)) {
        // A mapped window asks the window manager, which owns the state from now on.
        // _NET_WM_STATE_REMOVE / _NET_WM_STATE_ADD; the source: a normal application.
        x11::AskWindowManager(c, w, netWmState, {show ? 0u : 1u, skip, 0, 1, 0});
    } else {
        // An unmapped one carries it in the property the window manager reads at the map; Qt
        // keeps foreign states when it maps the window.
        std::vector<xcb_atom_t> states = x11::ReadProperty32(c, w, netWmState, XCB_ATOM_ATOM, 1024);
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
