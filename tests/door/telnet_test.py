"""The telnet door end to end with real clients: Debian's inetutils telnet and
PuTTY's plink, each in a pseudo-terminal, against `vorq-door --telnet` behind
a throwaway listener that hands each connection over on standard input and
output as inetd does. Where a client must speak telnet's network terminal
(Enter as CR NUL or CR LF), a relay between takes binary mode out of the
door's offers, as a minimal relay does. Raw sockets send garbage and
half-finished subnegotiations beside an honest caller. Needs no root.

  telnet_test.py --door PATH --vorq PATH --command PATH --demo DIR"""

import fcntl
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hangup_test import (  # noqa: E402
    collected_files, door_test_arguments, end_of_descendants, make_door, run_scenarios, waiting_folders)
from vorq_callers import (  # noqa: E402
    MENU,
    PAGE,
    Application,
    Barrier,
    Caller,
    Exit,
    Expect,
    fill_in,
    read_newsletter,
    run_callers,
)

DEADLINE = 120
TELNET = shutil.which("telnet") or "/usr/bin/telnet"
PLINK = shutil.which("plink") or "/usr/bin/plink"
IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
BINARY, TTYPE, NAWS = 0, 24, 31
CTERM_QUESTION = b"\x1b[<0c"
TOO_MANY = b"Too many calls from your address. Please call again later."
DOORWAY_ON = b"\x1b[=255h"


class Listener:
    """A throwaway inetd: every connection accepted on loopback is handed to a
    new `vorq-door --telnet` as its standard input and output."""

    def __init__(self, door, config):
        self.argv = [door, "-f", config, "--telnet"]
        self.server = socket.create_server(("127.0.0.1", 0))
        self.server.settimeout(0.1)
        self.port = self.server.getsockname()[1]
        self.doors = []
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping:
            try:
                conn, _ = self.server.accept()
            except socket.timeout:
                continue
            env = {"PATH": "/usr/bin:/bin"}
            self.doors.append(subprocess.Popen(self.argv, stdin=conn, stdout=conn, stderr=subprocess.DEVNULL, env=env))
            conn.close()

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.server.close()


class Relay:
    """A relay without binary mode between a client and the listener: the
    door's offers of binary are taken out before the client sees them, and
    answered no on its behalf, so the client speaks the network terminal.
    Everything the client sends is kept in `sent`."""

    def __init__(self, port):
        self.target = port
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.sent = b""
        self.thread = threading.Thread(target=self._relay, daemon=True)
        self.thread.start()

    def _relay(self):
        client, _ = self.server.accept()
        door = socket.create_connection(("127.0.0.1", self.target))
        self.server.close()

        def to_door():
            while data := client.recv(4096):
                self.sent += data
                door.sendall(data)
            door.shutdown(socket.SHUT_WR)

        threading.Thread(target=to_door, daemon=True).start()
        while data := door.recv(4096):
            for offer, refusal in ((bytes([IAC, WILL, BINARY]), bytes([IAC, DONT, BINARY])),
                                   (bytes([IAC, DO, BINARY]), bytes([IAC, WONT, BINARY]))):
                if offer in data:
                    data = data.replace(offer, b"")
                    door.sendall(refusal)
            client.sendall(data)
        client.shutdown(socket.SHUT_RDWR)
        client.close()


class TelnetCaller(Caller):
    """A real telnet client in a pseudo-terminal of `rows` x 80 whose TERM is
    `term`; `home` may hold its .telnetrc."""

    def __init__(self, name, argv, term, script, encoding, rows=25, home="/nonexistent"):
        env = {"PATH": "/usr/bin:/bin", "TERM": term, "HOME": home, "LANG": "C.UTF-8"}
        super().__init__(name, argv, env, script, encoding)
        self.rows = rows

    def resize(self, rows, columns=80):
        """The client's window changes: it tells the door (NAWS) at its SIGWINCH."""
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        os.kill(self.pid, signal.SIGWINCH)


class Shows(Expect):
    """Waits until `text` shows anywhere on the screen."""

    def __init__(self, text):
        super().__init__(1, 1, text, text)

    def holds(self, caller):
        return any(self.text in "".join(line) for line in caller.screen.cells)

    def __repr__(self):
        return f"{self.text!r} anywhere"


def inetutils(port, name, script, term="ansi", encoding="cp437", **kw):
    return TelnetCaller(name, [TELNET, "127.0.0.1", str(port)], term, script, encoding, **kw)


def plink(port, name, script, encoding="utf-8"):
    return TelnetCaller(name, [PLINK, "-telnet", "-P", str(port), "127.0.0.1"], "xterm", script, encoding)


class Door:
    """One door's folders and listener for one scenario."""

    def __init__(self, args, lines=50, **extra):
        self.root = tempfile.mkdtemp(prefix="vorq-telnet-")
        self.config, self.spool, self.applications = make_door(self.root, args.vorq, args.command, args.demo, lines,
                                                               **extra)
        self.listener = Listener(args.door, self.config)
        self.port = self.listener.port

    def folders(self):
        return waiting_folders(self.spool)

    def collected(self):
        return collected_files(self.applications)

    def close(self):
        self.listener.stop()
        shutil.rmtree(self.root, ignore_errors=True)


def run(door, callers):
    run_callers(callers, DEADLINE)
    for c in callers:
        assert not c.failure, f"{c.name}: {c.failure}\n{c.screen.dump()}"
    assert end_of_descendants(30) == 0, "processes left after the callers"
    assert door.folders() == [], f"left in the spool: {door.folders()}"


def leave(c):
    """Key 7 at the menu: the farewell, and the door closes the connection."""
    c.send("7")
    yield Exit()


def expect_applications(door, applications):
    collected = door.collected()
    wanted = sorted(a.file_bytes() for a in applications)
    assert sorted(data for _, data in collected) == wanted, f"collected {[n for n, _ in collected]}"
    for name, _ in collected:
        assert re.match(r"^\d{8}-\d{6}-127\.0\.0\.1-\d+-[A-Za-z0-9.-]+-\d+-\d+\.TXT$", name), name


# The glyphs of code page 437's control range as the UTF-8 run shows them:
# without DoorWay they go out raw, and this test's terminal draws none of them.
CONTROL_PICTURES = set(
    "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
    "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc\u2302"
)


def menu_cell_for_cell_and_profiles_by_type(args):
    """TERM=ansi's telnet (TTYPE ANSI: code page 437, nothing asked), xterm's
    (UTF-8) and syncterm's (DoorWay) show the same menu; the code page 437
    run, on a terminal that draws no control-range glyph, loses only those
    cells. plink (TTYPE XTERM) gets UTF-8 as well."""
    door = Door(args)
    screens = {}

    def script(c):
        yield MENU
        yield Barrier("all at the menu")
        screens[c.name] = [list(row) for row in c.screen.cells]
        yield from leave(c)

    try:
        callers = [
            inetutils(door.port, "ansi", script),
            inetutils(door.port, "xterm", script, term="xterm", encoding="utf-8"),
            inetutils(door.port, "syncterm", script, term="syncterm"),
            inetutils(door.port, "vt100", script, term="vt100"),
            plink(door.port, "plink", script),
        ]
        run(door, callers)
        by = {c.name: c for c in callers}
        utf8 = screens["xterm"]
        skipped = 0
        # SyncTERM is CTerm, which draws them all: there they go out as they are.
        for name in ("ansi", "vt100"):
            for r in range(25):
                for col in range(80):
                    want, got = utf8[r][col], screens[name][r][col]
                    if want in CONTROL_PICTURES:
                        skipped += want != got
                        continue
                    assert got == want, f"{name}: ({r + 1}, {col + 1}) shows {got!r}, UTF-8 {want!r}\n" + \
                        "\n".join("".join(row) for row in screens[name])
        assert skipped > 0, "no control-range glyph in the menu: the comparison shows nothing of them"
        assert screens["plink"] == utf8, "plink's XTERM got another screen"
        for name in ("ansi", "vt100"):
            out = by[name].output
            assert CTERM_QUESTION not in out and DOORWAY_ON not in out, f"{name}: asked CTerm or DoorWay on"
        assert DOORWAY_ON in by["syncterm"].output and CTERM_QUESTION not in by["syncterm"].output
        for name in ("xterm", "plink"):
            assert "\u00bf".encode() in by[name].output or "\u2551".encode() in by[name].output, \
                f"{name}: no UTF-8 glyph sent"
            assert CTERM_QUESTION not in by[name].output
    finally:
        door.close()


def form_with_each_enter_and_a_newsletter(args):
    """The form filled in and collected with Enter sent as CR (binary mode),
    CR NUL (inetutils as a network terminal) and CR LF (its crlf toggle, and
    plink); each reads a newsletter to its end, one page per Enter."""
    door = Door(args)
    crlf_home = os.path.join(door.root, "crlf-home")
    os.mkdir(crlf_home)
    with open(os.path.join(crlf_home, ".telnetrc"), "w") as f:
        f.write("127.0.0.1\n  toggle crlf\n")
    pages = {}

    def script_for(application):
        def script(c):
            yield MENU
            yield from fill_in(c, application)
            pages[c.name] = yield from read_newsletter(c, "1")
            yield from leave(c)

        return script

    relays = {}
    try:
        applications = [Application(n) for n in (11, 12, 13, 14)]
        relays["cr nul"] = Relay(door.port)
        relays["cr lf"] = Relay(door.port)
        callers = [
            inetutils(door.port, "cr", script_for(applications[0])),
            inetutils(relays["cr nul"].port, "cr nul", script_for(applications[1])),
            inetutils(relays["cr lf"].port, "cr lf", script_for(applications[2]), home=crlf_home),
            plink(door.port, "plink", script_for(applications[3]), encoding="utf-8"),
        ]
        run(door, callers)
        assert b"\r\0" in relays["cr nul"].sent and b"\r\n" not in relays["cr nul"].sent
        assert b"\r\n" in relays["cr lf"].sent
        assert len(set(pages.values())) == 1 and min(pages.values()) > 1, f"pages seen: {pages}"
        expect_applications(door, applications)
    finally:
        door.close()


def killed_mid_page_and_a_small_window(args):
    """A client killed on a newsletter page ends its door; an 80x24 window
    (NAWS) gets the small-terminal notice, and the menu once it is 80x25."""
    door = Door(args)

    def killed(c):
        yield MENU
        c.send("2")
        yield PAGE
        c.kill()
        yield Exit()

    def small(c):
        yield Shows("80x25")
        assert "Your Choice" not in "".join("".join(row) for row in c.screen.cells)
        c.resize(25)
        yield MENU
        yield from leave(c)

    try:
        run(door, [inetutils(door.port, "killed", killed), inetutils(door.port, "small", small, rows=24)])
        assert door.collected() == [], "an application from callers who filled in none"
    finally:
        door.close()


def read_until(s, text, seconds=30):
    """What socket `s` sends until `text` has come or it closes."""
    s.settimeout(seconds)
    got = b""
    until = time.monotonic() + seconds
    while time.monotonic() < until and text not in got:
        data = s.recv(65536)
        if not data:
            break
        got += data
    return got


def second_call_from_the_menu(door, application, seen):
    """A caller's script: at the menu it makes a second call from the same
    address and keeps what that call was shown in seen["got"], then fills in
    `application` and leaves."""
    def first(c):
        yield MENU
        second = socket.create_connection(("127.0.0.1", door.port))
        seen["got"] = read_until(second, b"\x00never")
        second.close()
        yield from fill_in(c, application)
        yield from leave(c)
    return first


def lines_busy_over_telnet(args):
    """One line: while a telnet caller holds it, the next gets the busy screen
    and the connection ends; the first goes on."""
    door = Door(args, lines=1)
    application = Application(31)
    turned_away = {}
    try:
        run(door, [inetutils(door.port, "first", second_call_from_the_menu(door, application, turned_away))])
        assert b"busy. Please call again later." in turned_away["got"], turned_away["got"][-200:]
        expect_applications(door, [application])
    finally:
        door.close()


def share_per_address_over_telnet(args):
    """lines-per-address = 1: while a telnet caller from 127.0.0.1 is in, a
    second call from the same address is turned away with its own words; once
    the first has left, the address calls again."""
    door = Door(args, extra="lines-per-address = 1\n")
    application = Application(41)
    seen = {}
    first = second_call_from_the_menu(door, application, seen)

    def again(c):
        yield MENU
        yield from leave(c)

    try:
        run(door, [inetutils(door.port, "first", first)])
        assert TOO_MANY in seen["got"], seen["got"][-200:]
        run(door, [inetutils(door.port, "again", again)])
        expect_applications(door, [application])
    finally:
        door.close()


def garbage_beside_an_honest_caller(args):
    """Raw sockets send garbage, option loops and subnegotiations cut short or
    never ended, while an honest caller fills in the form; the honest one is
    collected, the others' doors end when they go."""
    door = Door(args)
    application = Application(21)
    raws = []
    replies = {}

    def honest(c):
        yield MENU
        for name, payload in (
            ("garbage", bytes((i * 37 + 11) % 256 for i in range(4000))),
            ("endless nawS", bytes([IAC, SB, NAWS, 0, 80, 0])),
            ("long type", bytes([IAC, SB, TTYPE, 0]) + b"A" * 10000 + bytes([IAC, SE]) + b"\x1b[A"),
            ("flapping", bytes([IAC, WILL, TTYPE, IAC, WONT, TTYPE, IAC, DO, 1, IAC, DONT, 1]) * 300),
            ("sb without end then close", bytes([IAC, SB]) + b"\xff\xf0\xff" * 3),
        ):
            s = socket.create_connection(("127.0.0.1", door.port))
            s.sendall(payload)
            raws.append((name, s))
        yield from fill_in(c, application)
        yield from leave(c)

    try:
        run_callers([inetutils(door.port, "honest", honest)], DEADLINE)
        for name, s in raws:
            s.settimeout(5)
            got = b""
            try:
                while len(got) < 200000 and (data := s.recv(65536)):
                    got += data
                    if len(got) > 2000:
                        break
            except socket.timeout:
                pass
            replies[name] = got
            s.close()
        assert end_of_descendants(30) == 0, "doors left after the garbage callers went"
        assert door.folders() == [], f"left in the spool: {door.folders()}"
        expect_applications(door, [application])
        flapping = replies["flapping"]
        assert flapping.count(bytes([IAC, SB, TTYPE, 1, IAC, SE])) <= 301, "asked the type without end"
    finally:
        door.close()


def no_type_gets_code_page_437_and_the_question(args):
    """A caller that refuses every option: code page 437, the CTerm question."""
    door = Door(args)
    try:
        s = socket.create_connection(("127.0.0.1", door.port))
        s.settimeout(30)
        got = b""
        answered = False
        until = time.monotonic() + 30
        while time.monotonic() < until and b"Your Choice" not in got:
            data = s.recv(65536)
            if not data:
                break
            got += data
            if not answered and bytes([IAC, DO, TTYPE]) in got:
                s.sendall(bytes([IAC, WONT, TTYPE, IAC, WONT, NAWS, IAC, WONT, BINARY, IAC, DONT, BINARY]))
                answered = True
        assert b"Your Choice" in got, f"no menu: {got[-200:]!r}"
        assert CTERM_QUESTION in got, "no CTerm question for a terminal that named no type"
        assert "\u00bf".encode() not in got, "UTF-8 sent to a terminal that named no type"
        s.sendall(b"7")
        while s.recv(65536):
            pass
        s.close()
        assert end_of_descendants(30) == 0
    finally:
        door.close()


def check_and_refusals(args):
    """--check refuses a vorq that does not take --telnet; --telnet refuses
    what is no connection."""
    door = Door(args)
    try:
        ready = subprocess.run([args.door, "-f", door.config, "--check"], capture_output=True, text=True)
        assert ready.returncode == 0 and ready.stdout.startswith("vorq-door: ready:"), ready
        old = os.path.join(door.root, "old-vorq")
        with open(old, "w") as f:
            f.write("#!/bin/sh\necho 'Usage: vorq [--stdio | --door FILE]'\n")
        os.chmod(old, 0o755)
        config = os.path.join(door.root, "old.conf")
        with open(door.config) as f, open(config, "w") as g:
            g.write(re.sub(r"(?m)^vorq = .*$", f"vorq = {old}", f.read()))
        os.chmod(config, 0o644)
        stale = subprocess.run([args.door, "-f", config, "--check"], capture_output=True, text=True)
        assert stale.returncode == 1 and "does not take --telnet" in stale.stderr, stale
        for stdin in (subprocess.DEVNULL, subprocess.PIPE):  # a file, a pipe: no connection
            alone = subprocess.run([args.door, "-f", door.config, "--telnet"], stdin=stdin, capture_output=True,
                                   text=True)
            assert alone.returncode == 1 and "needs the caller's connection" in alone.stderr, alone
        assert door.folders() == []
    finally:
        door.close()


SCENARIOS = [
    menu_cell_for_cell_and_profiles_by_type,
    lines_busy_over_telnet,
    share_per_address_over_telnet,
    form_with_each_enter_and_a_newsletter,
    killed_mid_page_and_a_small_window,
    garbage_beside_an_honest_caller,
    no_type_gets_code_page_437_and_the_question,
    check_and_refusals,
]


def main():
    args = door_test_arguments()
    for program in (TELNET, PLINK):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: make deps-test installs inetutils-telnet and putty-tools")
    run_scenarios(SCENARIOS, args, os.environ.get("VORQ_TELNET_SCENARIOS", "").split())


if __name__ == "__main__":
    main()
