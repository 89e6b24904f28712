/*
 * Wraps the xcb calls needed to talk to the X server and the window manager. Connection() comes
 * first: it gives null when Qt does not run on xcb, and the other functions use the pointer
 * unchecked. InternAtom() and ReadProperty32() wait for a reply, while AskWindowManager() just
 * queues an event, which the caller has to flush.
 */
#include "platform/gui/x11_window.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>

namespace morvane::x11 {

xcb_connection_t *Connection()
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t *c, const char *name)
{
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    // The reply is malloc'ed by xcb and owned here, so the atom is copied out before the free.
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

xcb_window_t Root(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

std::vector<uint32_t> ReadProperty32(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property,
                                     xcb_atom_t type, uint32_t max)
{
    std::vector<uint32_t> items;
    const auto cookie = xcb_get_property(c, 0, w, property, type, 0, max);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return items;
    // A missing property still gets a reply, with no type and format 0, and so ends as an empty
    // list.
    if (reply->type == type && reply->format == 32) {
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        // The length is in bytes, so 16 bytes make 4 items.
        items.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

void AskWindowManager(xcb_connection_t *c, xcb_window_t w, xcb_atom_t type,
                      const std::array<uint32_t, 5> &data)
{
    xcb_client_message_event_t ev = {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    std::memcpy(ev.data.data32, data.data(), sizeof ev.data.data32);
    // The window manager listens on the root window with these masks; ev.window tells it which
    // window is meant.
    xcb_send_event(c, 0, Root(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
}

} // namespace morvane::x11
