#!/usr/bin/python3
"""A desktop notification service of the test's own on the session bus.

Records every Notify call as a JSON line in LOG and answers with ids from 1 on. Its own
interface test.NotificationServer has InvokeAction(id, key), which sends ActionInvoked from this
service as a user's click on the action would. Prints READY once it owns the name.
usage: notification_server.py LOG
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"
XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
  <interface name="test.NotificationServer">
    <method name="InvokeAction"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

log_path = sys.argv[1]
next_id = 1


def on_call(connection, sender, path, interface, method, params, invocation):
    global next_id
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "actions", "body-markup"],)))
    elif method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        record = {"id": next_id, "app_name": app, "replaces_id": replaces, "app_icon": icon,
                  "summary": summary, "body": body, "actions": actions,
                  "hints": {k: str(v) for k, v in hints.items()}, "timeout": timeout}
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record, ensure_ascii=False) + "\n")
        invocation.return_value(GLib.Variant("(u)", (next_id,)))
        next_id += 1
    elif method == "CloseNotification":
        connection.emit_signal(None, PATH, NAME, "NotificationClosed",
                               GLib.Variant("(uu)", (params.unpack()[0], 3)))
        invocation.return_value(None)
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("test", "morvane", "1", "1.2")))
    elif method == "InvokeAction":
        connection.emit_signal(None, PATH, NAME, "ActionInvoked", params)
        invocation.return_value(None)


def on_bus(connection, name):
    for interface in Gio.DBusNodeInfo.new_for_xml(XML).interfaces:
        connection.register_object(PATH, interface, on_call, None, None)


def on_name(connection, name):
    print("READY", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                 lambda *_: sys.exit("could not own " + NAME))
GLib.MainLoop().run()
