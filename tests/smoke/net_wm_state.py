#!/usr/bin/env python3
"""Asks the window manager to add or remove one _NET_WM_STATE of a window, as a pager or a
taskbar does (EWMH client message to the root window).

usage: net_wm_state.py WINDOW add|remove STATE   (STATE: SKIP_TASKBAR, ABOVE, ...)
"""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    window, action, state = int(sys.argv[1], 0), sys.argv[2], sys.argv[3]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    event = Event()
    m = event.message
    m.type = 33  # ClientMessage
    m.send_event = 1
    m.window = window
    m.message_type = x11.XInternAtom(display, b"_NET_WM_STATE", 0)
    m.format = 32
    m.data[0] = {"remove": 0, "add": 1}[action]
    m.data[1] = x11.XInternAtom(display, b"_NET_WM_STATE_" + state.encode(), 0)
    m.data[3] = 2  # the source: a pager
    mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
    if not x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, mask, ctypes.byref(event)):
        sys.exit("XSendEvent failed")
    x11.XFlush(display)
    x11.XCloseDisplay(display)


main()
