#!/usr/bin/python3
"""Drives the running program over the accessibility bus and the keyboard only.

Reads what a screen reader would hear (names, roles, the seek bar's text, the alert role of the
close question) through AT-SPI, and does every action but one with xdotool key presses: pick an
episode, play it, download it (typing the file name into the save dialog), open and cancel the
options, quit with the confirmation. The one is a check box's Toggle in the options, done over
AT-SPI as a screen reader does it.

usage: a11y_run.py PID DOWNLOAD_FOLDER FILE_NAME EXPECTED_SIZE [SCREENSHOT]
Exit 0 when everything holds; prints FAIL and exits 1 at the first thing that does not.
"""

import os
import re
import subprocess
import sys
import time

import pyatspi

pid = int(sys.argv[1])
folder = sys.argv[2]
file_name = sys.argv[3]
expected_size = int(sys.argv[4])
screenshot = sys.argv[5] if len(sys.argv) > 5 else None


# Run in a process of its own: does the Toggle action on the check box named argv[2] of the
# program with process id argv[1].
TOGGLE = """
import sys, pyatspi
def find(node, name):
    if node.getRole() == pyatspi.ROLE_CHECK_BOX and node.name == name:
        return node
    for child in node:
        hit = find(child, name) if child is not None else None
        if hit is not None:
            return hit
    return None
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.get_process_id() == int(sys.argv[1]):
        action = find(app, sys.argv[2]).queryAction()
        action.doAction([action.getName(i) for i in range(action.nActions)].index("Toggle"))
"""


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(what, predicate, seconds=15.0):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.1)


def key(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
        time.sleep(0.15)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                app.clear_cache()
                return app
        except Exception:
            continue
    return None


def walk(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        # The episode list's rows are many and say nothing about the controls.
        if child is not None and child.getRole() != pyatspi.ROLE_LIST_ITEM:
            yield from walk(child, depth + 1)


def controls():
    app = application()
    return list(walk(app)) if app else []


def find(role, name=None, pattern=None):
    for node in controls():
        try:
            if node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
            if pattern is not None and not re.fullmatch(pattern, node.name):
                continue
            # Windows created once and hidden (the options, the download window) stay listed.
            if not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        except Exception:
            continue
    return None


def need(role, name=None, pattern=None, seconds=15.0):
    label = "role %s named %r" % (role, name if name is not None else pattern)
    return wait_for(label, lambda: find(role, name, pattern), seconds)


def gone(role, name, seconds=15.0):
    wait_for("no role %s named %r" % (role, name), lambda: find(role, name) is None, seconds)


def main_window_active():
    node = find(pyatspi.ROLE_FILLER, pattern=r"Morvane v2 - ver\..*|Morvane .* - .*")
    return node is not None and node.getState().contains(pyatspi.STATE_ACTIVE)


def focused():
    for node in controls():
        try:
            state = node.getState()
            if state.contains(pyatspi.STATE_FOCUSED) and state.contains(pyatspi.STATE_SHOWING):
                return node
        except Exception:
            continue
    return None


def text_of(node):
    t = node.queryText()
    return t.getText(0, -1)


def labels_of(node):
    return [r.getTarget(i).name for r in node.getRelationSet()
            if r.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(r.getNTargets())]


def tab_to(name, role, limit=20):
    for _ in range(limit):
        f = focused()
        if f is not None and f.name == name and f.getRole() == role:
            return f
        key("Tab")
    fail("Tab never reached %r (focus on %r)" % (name, focused().name if focused() else None))


# --- names and roles, as a screen reader hears them
wait_for("the program on the accessibility bus", application, 30)
expected = [
    (pyatspi.ROLE_PUSH_BUTTON, "새로고침"),
    (pyatspi.ROLE_COMBO_BOX, "방송 목록"),
    (pyatspi.ROLE_PUSH_BUTTON, "재생"),
    (pyatspi.ROLE_PUSH_BUTTON, "다운로드"),
    (pyatspi.ROLE_PUSH_BUTTON, "주소복사"),
    (pyatspi.ROLE_PUSH_BUTTON, "열기"),
    (pyatspi.ROLE_PUSH_BUTTON, "정지"),
    (pyatspi.ROLE_SLIDER, "재생 위치"),
    (pyatspi.ROLE_LABEL, "경과 시간 00:00:00"),
    (pyatspi.ROLE_LABEL, "전체 시간 00:00:00"),
    (pyatspi.ROLE_LINK, "http://apps.example"),
    (pyatspi.ROLE_PUSH_BUTTON, "설정"),
    (pyatspi.ROLE_PUSH_BUTTON, "Orlo"),
]
for role, name in expected:
    node = need(role, name)
    if role not in (pyatspi.ROLE_LABEL, pyatspi.ROLE_COMBO_BOX) and not node.getState().contains(
            pyatspi.STATE_FOCUSABLE):
        fail("%r is not focusable" % name)
slider = find(pyatspi.ROLE_SLIDER, "재생 위치")
if text_of(slider) != "00:00:00 / 00:00:00":
    fail("seek bar reads %r" % text_of(slider))
print("names and roles: %d controls as expected" % len(expected), flush=True)

# --- the keyboard only. The list has the focus at start; Shift+Tab and Tab come back to it.
wait_for("the list focused at start", lambda: (f := focused()) and f.name == "방송 목록")
key("shift+Tab")
if focused().name != "새로고침":
    fail("Shift+Tab from the list went to %r" % focused().name)
tab_to("방송 목록", pyatspi.ROLE_COMBO_BOX)
key("Down")  # the first episode
# Qt names a combo box after its entry on Linux; what it is for comes through its label.
picked = wait_for("the list named after the picked episode",
                  lambda: (f := focused()) and f.getRole() == pyatspi.ROLE_COMBO_BOX and
                  f.name != "방송 목록" and f)
if "방송 목록" not in labels_of(picked):
    fail("the list with %r picked is labelled %r" % (picked.name, labels_of(picked)))
key("Return")  # Enter on the list plays it
need(pyatspi.ROLE_PUSH_BUTTON, "일시정지", seconds=20)
need(pyatspi.ROLE_LABEL, "전체 시간 00:01:00")
need(pyatspi.ROLE_LABEL, None, r"경과 시간 00:00:0[2-9]", seconds=20)
slider = find(pyatspi.ROLE_SLIDER, "재생 위치")
reads = text_of(slider)
if not re.fullmatch(r"00:00:0\d / 00:01:00", reads):
    fail("seek bar reads %r while playing" % reads)
print("played with Enter on the list: the time advances, the bar reads %r" % reads, flush=True)

# Space pauses with the focus on the bar; Right seeks 10 s on and plays from there.
tab_to("재생 위치", pyatspi.ROLE_SLIDER)
if screenshot:  # for the record: the focus frame on the bar
    subprocess.run(["import", "-window", "root", screenshot], check=False)
key("space")
gone(pyatspi.ROLE_PUSH_BUTTON, "일시정지")  # the start button reads "재생" again
time.sleep(1.2)
before = text_of(find(pyatspi.ROLE_SLIDER, "재생 위치"))
key("Right")
need(pyatspi.ROLE_PUSH_BUTTON, "일시정지")
after = wait_for("the bar 10 s on",
                 lambda: (t := text_of(find(pyatspi.ROLE_SLIDER, "재생 위치"))) != before and t)
seconds = lambda t: int(t[6:8]) + 60 * int(t[3:5])
if seconds(after) - seconds(before) < 10:
    fail("Right moved the bar from %r to %r" % (before, after))
print("Space paused, Right seeked: %r -> %r" % (before, after), flush=True)

# Download with Ctrl+S: the save dialog (Qt's own under openbox) takes the typed name.
key("ctrl+s")
need(pyatspi.ROLE_DIALOG)  # the save dialog
time.sleep(0.5)
key("ctrl+a")
subprocess.run(["xdotool", "type", "--delay", "20", os.path.join(folder, file_name)], check=True)
key("Return")
target = os.path.join(folder, file_name)
wait_for("the downloaded file", lambda: os.path.isfile(target) and
         os.path.getsize(target) == expected_size, 30)
print("downloaded with Ctrl+S: %s, %d bytes" % (target, os.path.getsize(target)), flush=True)

# The options with Ctrl+,. With the tray off, a screen reader's Toggle on the taskbar box would
# leave no icon: the message comes and the box stays checked. Then out with Cancel (Escape is
# not a way out there).
wait_for("the main window active again", main_window_active)
key("ctrl+comma")
need(pyatspi.ROLE_PUSH_BUTTON, "확인")
need(pyatspi.ROLE_PUSH_BUTTON, "MP3 다운로드 경로 선택")  # the "..." button
taskbar = need(pyatspi.ROLE_CHECK_BOX, "작업표시줄")
tray = need(pyatspi.ROLE_CHECK_BOX, "트레이")
if not taskbar.getState().contains(pyatspi.STATE_CHECKED) or tray.getState().contains(
        pyatspi.STATE_CHECKED):
    fail("the options open with other icon boxes than the taskbar's alone")
action = taskbar.queryAction()
names = [action.getName(i) for i in range(action.nActions)]
if "Toggle" not in names:
    fail("the taskbar box offers %r, no Toggle" % names)
# Qt replies to the action only once the message's own event loop has ended, so the action
# runs in a process of its own.
toggler = subprocess.Popen(["/usr/bin/python3", "-c", TOGGLE, str(pid), "작업표시줄"])
need(pyatspi.ROLE_ALERT)
need(pyatspi.ROLE_LABEL, "아이콘 표시 설정은 적어도 둘 중 하나는 선택 되어야 합니다.")
key("Return")
gone(pyatspi.ROLE_ALERT, None)
# Its reply may have timed out while the message was open; the action was done all the same.
toggler.wait(timeout=30)
taskbar = need(pyatspi.ROLE_CHECK_BOX, "작업표시줄")
if not taskbar.getState().contains(pyatspi.STATE_CHECKED):
    fail("the taskbar box is off after the message")
tab_to("취소", pyatspi.ROLE_PUSH_BUTTON)
key("space")
gone(pyatspi.ROLE_PUSH_BUTTON, "취소")
wait_for("the main window active again", main_window_active)
print("options opened with Ctrl+, Toggle refused on the only icon, cancelled from the keyboard",
      flush=True)

# The day dialog with Ctrl+G: the calendar has the focus and says what it is, and so do its
# month buttons (mouse-only, but a screen reader's review reaches them); Escape closes it.
key("ctrl+g")
need(pyatspi.ROLE_DIALOG, "날짜로 찾기")
calendar = need(pyatspi.ROLE_TABLE, "날짜")
wait_for("the calendar focused", lambda: calendar.getState().contains(pyatspi.STATE_FOCUSED))
for name in ("이전 달", "다음 달"):
    need(pyatspi.ROLE_PUSH_BUTTON, name)
key("Escape")
gone(pyatspi.ROLE_DIALOG, "날짜로 찾기")
wait_for("the main window active again", main_window_active)
print("day dialog opened with Ctrl+G: calendar and month buttons named, closed with Escape",
      flush=True)

# Quit: Alt+F4 (the window manager), the question is an alert, Enter answers Yes.
key("alt+F4")
alert = need(pyatspi.ROLE_ALERT)
print("close question: role alert, %r" % alert.name, flush=True)
key("Return")
print("PASS", flush=True)
