"""Opens COUNT connections to the Unix socket PATH and sends nothing on any of them, as a stuck
or hostile local client would.

Prints "connected N" once N are made (all, or what 5 s gave: a full backlog is retried), then
"closed M" once the other side has closed M of them (all, or what 5 s more gave), and holds the
rest open until it is killed.
usage: idle_connections.py PATH COUNT
"""
import resource
import select
import signal
import socket
import sys
import time

path, count = sys.argv[1], int(sys.argv[2])

soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
if soft != resource.RLIM_INFINITY and soft < count + 32:
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(count + 32, hard), hard))

held = {}
deadline = time.monotonic() + 5
while len(held) < count and time.monotonic() < deadline:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect(path)
    except BlockingIOError:  # the backlog is full: nobody accepts just now
        s.close()
        time.sleep(0.01)
        continue
    held[s.fileno()] = s
print("connected", len(held), flush=True)

poller = select.poll()
for fd in held:
    poller.register(fd, select.POLLIN)
closed = 0
deadline = time.monotonic() + 5
while held and (left := deadline - time.monotonic()) > 0:
    # The program never writes here, so readable means closed by it.
    for fd, _ in poller.poll(left * 1000):
        poller.unregister(fd)
        held.pop(fd).close()
        closed += 1
print("closed", closed, flush=True)

signal.pause()
