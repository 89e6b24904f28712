#pragma once

// The X11 requests that the taskbar state and the frame extents share; built with xcb only.

#include <array>
#include <cstdint>
#include <vector>
#include <xcb/xcb.h>

namespace morvane::x11 {

// The application's X connection; nullptr on any other platform.
xcb_connection_t *Connection();
xcb_atom_t InternAtom(xcb_connection_t *c, const char *name);
xcb_window_t Root(xcb_connection_t *c);
// The 32-bit items (at most `max`) of a property of `w` that has `type`; empty otherwise.
std::vector<uint32_t> ReadProperty32(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property,
                                     xcb_atom_t type, uint32_t max);
// A request about `w` to the window manager: a client message of `type` sent to the root.
void AskWindowManager(xcb_connection_t *c, xcb_window_t w, xcb_atom_t type,
                      const std::array<uint32_t, 5> &data = {});

} // namespace morvane::x11
