#!/usr/bin/env python3
"""An X server (Xvfb) of its own on a display number no other server holds, here or in another
mount namespace (whose lock files this one cannot see), so that tests started at the same moment
never share one (xvfb-run -a can hand two of them the same number).

As a program: xvfb_display.py [--screen WxHxD] -- PROGRAM [ARGUMENTS...]
runs PROGRAM with DISPLAY naming a server of its own, ends the server after it and exits with
PROGRAM's status."""

import ctypes
import os
import shutil
import signal
import subprocess
import sys

FIRST_NUMBER = 500  # above the numbers xvfb-run and desktops take


def _end_with_parent():
    # The server ends with the process that started it, even when that one is killed.
    ctypes.CDLL(None, use_errno=True).prctl(1, int(signal.SIGTERM))  # PR_SET_PDEATHSIG


def start(screen="1280x1024x24"):
    """Starts a server; returns its process and its display name (":N"), or raises
    RuntimeError when no number is free."""
    with open("/proc/net/unix") as f:
        sockets = f.read()
    env = dict(os.environ)
    env.pop("XAUTHORITY", None)
    xdotool = shutil.which("xdotool")
    for number in range(FIRST_NUMBER, 1000):
        if os.path.exists("/tmp/.X%d-lock" % number) or \
                "/tmp/.X11-unix/X%d\n" % number in sockets:
            continue
        read, write = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-displayfd", str(write), "-screen", "0", screen,
             "-nolisten", "tcp"], pass_fds=(write,), start_new_session=True,
            preexec_fn=_end_with_parent, env=env)
        os.close(write)
        # It writes the number once it takes connections, nothing when it cannot start
        # (another took the number first).
        with os.fdopen(read) as f:
            ready = f.readline().strip()
        display = ":%d" % number
        if ready and (not xdotool or subprocess.run(
                [xdotool, "getdisplaygeometry"], env=dict(env, DISPLAY=display),
                stdout=subprocess.DEVNULL).returncode == 0):
            return server, display
        server.terminate()
        server.wait()
    raise RuntimeError("no free display for an X server")


def stop(server):
    server.terminate()
    try:
        server.wait(timeout=10)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()


def main(arguments):
    screen = "1280x1024x24"
    if arguments[:1] == ["--screen"]:
        screen = arguments[1]
        arguments = arguments[2:]
    if arguments[:1] != ["--"] or len(arguments) < 2:
        print("usage: xvfb_display.py [--screen WxHxD] -- PROGRAM [ARGUMENTS...]",
              file=sys.stderr)
        return 2
    server, display = start(screen)
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("XAUTHORITY", None)
        program = subprocess.Popen(arguments[1:], env=env)
        # Passed on, so a program told to stop still ends before its server.
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(number, lambda received, _: program.send_signal(received))
        status = program.wait()
    finally:
        stop(server)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
