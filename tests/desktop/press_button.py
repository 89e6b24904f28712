"""Presses the enabled push button named NAME of the program with process id PID, through the
accessibility bus, as a screen reader would.

usage: press_button.py PID NAME
"""
import sys
import time

import pyatspi


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def enabled_button(node, name):
    if (node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name
            and node.getState().contains(pyatspi.STATE_SENSITIVE)):
        return node
    for child in node:
        if child is not None:
            hit = enabled_button(child, name)
            if hit is not None:
                return hit
    return None


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    deadline = time.monotonic() + 10
    while True:
        app = application(pid)
        button = enabled_button(app, name) if app is not None else None
        if button is not None:
            break
        if time.monotonic() > deadline:
            sys.exit(f"no enabled button '{name}' in process {pid}")
        time.sleep(0.2)
    button.queryAction().doAction(0)


main()
