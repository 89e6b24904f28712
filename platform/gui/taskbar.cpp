#include "platform/gui/taskbar.h"

#include <QVariant>
#include <QWidget>

#if MORVANE_HAVE_XCB
#include "platform/gui/x11_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace morvane {

#if MORVANE_HAVE_XCB
namespace {

// The two atoms never change for a connection; ask the server once, both in one round trip.
struct Atoms
{
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skip = XCB_ATOM_NONE;
};

Atoms atoms(xcb_connection_t *c)
{
    static xcb_connection_t *cachedFor = nullptr;
    static Atoms cached;
    if (cachedFor != c) {
        const auto ask = [c](const char *name) {
            return xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
        };
        const xcb_intern_atom_cookie_t state = ask("_NET_WM_STATE");
        const xcb_intern_atom_cookie_t skip = ask("_NET_WM_STATE_SKIP_TASKBAR");
        const auto answer = [c](xcb_intern_atom_cookie_t cookie) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
            const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return a;
        };
        cached.state = answer(state);
        cached.skip = answer(skip);
        cachedFor = c;
    }
    return cached;
}

// Set on a window once this code has taken its taskbar button away, cleared when it gives it
// back: nothing else takes it, so a window without it has its button and needs no request.
constexpr char kButtonTaken[] = "morvane_taskbar_button_taken";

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
    if (!c || !window || (show && !window->property(kButtonTaken).toBool()))
        return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    const Atoms names = atoms(c);
    const xcb_atom_t netWmState = names.state;
    const xcb_atom_t skip = names.skip;
    if (netWmState == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    window->setProperty(kButtonTaken, !show);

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
