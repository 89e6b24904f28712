#!/usr/bin/python3
"""A desktop widget gone wild: COUNT writes of the player's Volume sent as fast as the bus takes
them (no replies asked for), the last one FINAL, while a second client reads a property every
20 ms and times each answer. Prints the slowest answer in ms and how many reads were made; the
reads go on until FINAL reads back and a second longer, at most 20 s.

usage: volume_burst.py BUS_NAME COUNT FINAL
"""
import sys
import threading
import time

from gi.repository import Gio, GLib

PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPERTIES = "org.freedesktop.DBus.Properties"


def connect():
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def main():
    name, count, final = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    writer, reader = connect(), connect()

    def burst():
        for i in range(count):
            level = final if i == count - 1 else (i % 100) / 100.0
            m = Gio.DBusMessage.new_method_call(name, PATH, PROPERTIES, "Set")
            m.set_body(GLib.Variant("(ssv)", (PLAYER, "Volume", GLib.Variant("d", level))))
            m.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
            writer.send_message(m, Gio.DBusSendMessageFlags.NONE)
        writer.flush_sync(None)

    sender = threading.Thread(target=burst)
    slowest, reads, settled_at = 0.0, 0, None
    started = time.monotonic()
    sender.start()
    while time.monotonic() - started < 20:
        t0 = time.monotonic()
        reply = reader.call_sync(name, PATH, PROPERTIES, "Get",
                                 GLib.Variant("(ss)", (PLAYER, "Volume")), None,
                                 Gio.DBusCallFlags.NONE, 10000, None)
        took = (time.monotonic() - t0) * 1000
        slowest, reads = max(slowest, took), reads + 1
        done = not sender.is_alive() and abs(reply.unpack()[0] - final) < 1e-9
        if done and settled_at is None:
            settled_at = time.monotonic()
        if settled_at is not None and time.monotonic() - settled_at > 1:
            break
        time.sleep(0.02)
    sender.join()
    print(f"{slowest:.0f} {reads} {'settled' if settled_at else 'unsettled'}")


if __name__ == "__main__":
    main()
