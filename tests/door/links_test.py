"""The launcher's other ways in, end to end with the built vorq: --web as
websocketd runs it (no HOME, LANG or TERM; the caller's address in
REMOTE_ADDR/REMOTE_PORT; standard input closed at a disconnect, then SIGINT or
SIGTERM to the launcher alone), --stdio, and --bbs with a DOOR32.SYS drop file
naming a TCP socket the launcher inherits. The caller's side is a socket here,
not a terminal. Needs no root and no server.

  links_test.py --door PATH --vorq PATH --command PATH --demo DIR"""

import fcntl
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hangup_test import (  # noqa: E402
    collected_files, door_test_arguments, end_of_descendants, make_door, run_scenarios, waiting_folders)
from vorq_callers import MENU, Application, Barrier, Caller, Exit, Expect, HangUp, fill_in, run_callers  # noqa: E402

DEADLINE = 120
WEB_ENV = {"PATH": "/usr/bin:/bin", "REMOTE_ADDR": "203.0.113.9", "REMOTE_PORT": "4567"}
BBS_ENV = {"PATH": "/usr/bin:/bin", "TERM": "dumb", "LANG": "C.UTF-8"}


class LinkCaller(Caller):
    """A caller on a socket instead of a pseudo-terminal: the launcher's
    standard input and output are one end of a socket pair, or, with `socket`,
    the caller's end of a TCP connection whose other end the launcher inherits."""

    def __init__(self, name, argv, env, script, encoding, inherited=None, peer=None):
        super().__init__(name, argv, env, script, encoding)
        self.inherited, self.peer = inherited, peer

    def start(self):
        self.marks["start"] = time.monotonic()
        if self.peer is None:
            ours, theirs = socket.socketpair()
            process = subprocess.Popen(self.argv, stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL,
                                       env=self.env)
            theirs.close()
        else:
            ours = self.peer
            process = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, env=self.env, pass_fds=[self.inherited.fileno()])
            self.inherited.close()
        self.process = process
        self.pid = process.pid
        self.fd = ours.detach()
        os.set_blocking(self.fd, False)
        self.script = self.script_factory(self)
        self._advance(None)


def vorq_of(c):
    with open(f"/proc/{c.pid}/task/{c.pid}/children") as f:
        (pid,) = [int(p) for p in f.read().split()]
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        argv = [a.decode() for a in f.read().split(b"\0")[:-1]]
    with open(f"/proc/{pid}/environ", "rb") as f:
        env = sorted(e.decode() for e in f.read().split(b"\0") if e)
    return pid, argv, env, os.readlink(f"/proc/{pid}/cwd")


class Door:
    """One door's folders for one scenario."""

    def __init__(self, args, lines=50, extra="lines-per-address = 0\n"):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="vorq-links-")
        self.config, self.spool, self.applications = make_door(self.root, args.vorq, args.command, args.demo, lines,
                                                               extra)

    def folders(self):
        return waiting_folders(self.spool)

    def collected(self):
        return collected_files(self.applications)

    def web(self, name, script):
        return LinkCaller(name, [self.args.door, "-f", self.config, "--web"], WEB_ENV, script, "utf-8")

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def run(callers):
    run_callers(callers, DEADLINE)
    for c in callers:
        assert not c.failure, f"{c.name}: {c.failure}\n{c.screen.dump()}"
    assert end_of_descendants(30) == 0, "processes left after the callers"


def expect_one_application(door, application, tag):
    collected = door.collected()
    assert len(collected) == 1, f"collected {[n for n, _ in collected]}"
    name, data = collected[0]
    assert data == application.file_bytes(), f"{name}: the bytes differ"
    assert re.match(rf"^\d{{8}}-\d{{6}}-{re.escape(tag)}-[A-Za-z0-9.-]+-\d+-1\.TXT$", name), name
    assert door.folders() == [], f"left in the spool: {door.folders()}"


def web_caller_hangs_up_after_the_form(args):
    door = Door(args)
    application = Application(1)
    seen = {}

    def script(c):
        yield MENU
        seen["vorq"] = vorq_of(c)
        yield from fill_in(c, application)
        yield HangUp()  # websocketd closes the launcher's standard input
        yield Exit()

    try:
        run([door.web("web", script)])
        _, argv, env, folder = seen["vorq"]
        assert argv == [args.vorq, "--stdio", "--charset", "utf-8", "--idle-limit", "15"], argv
        expected_env = sorted([f"COMSPEC={args.command}", f"HOME={folder}", "PATH=/usr/bin:/bin", "TERM=xterm"])
        assert env == expected_env, f"vorq's environment is {env}"
        assert re.match(r"^line-\d{2}-[A-Za-z0-9]{8}$", os.path.basename(folder)), folder
        expect_one_application(door, application, "203.0.113.9-4567")
    finally:
        door.close()


def web_caller_signalled_as_websocketd_does(args):
    """SIGINT, then SIGTERM, reach the launcher only; vorq must end at once
    and what the form wrote be collected."""
    for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
        door = Door(args)
        application = Application(2)

        def script(c):
            yield MENU
            yield from fill_in(c, application)
            os.kill(c.pid, sig)
            code = yield Exit()
            assert code == status, f"the door ended {code} after {sig.name}, not {status}"

        try:
            run([door.web(f"web {sig.name}", script)])
            expect_one_application(door, application, "203.0.113.9-4567")
        finally:
            door.close()


def web_caller_past_the_lines_gets_the_busy_screen(args):
    """Line 1 held by another session (here the test, holding its lock as a
    door of the same spool would): the caller is told and let go."""
    door = Door(args, lines=1)

    def busy(c):
        yield Expect(2, 2, "The line is busy. Please call again later.")
        code = yield Exit()
        assert code == 0, f"the busy door ended {code}"

    def let_in(c):
        yield MENU
        c.send("7")
        code = yield Exit()
        assert code == 0, f"the door ended {code}"

    try:
        with open(os.path.join(door.spool, ".line-01.lock"), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            run([door.web("busy", busy)])
            assert door.folders() == [] and door.collected() == [], "the busy caller left something"
        run([door.web("let in", let_in)])
        assert door.folders() == [] and door.collected() == []
    finally:
        door.close()


TOO_MANY = "Too many calls from your address. Please call again later."


def web_callers_share_of_the_lines_per_address(args):
    """lines-per-address = 2 on the web way (websocketd's REMOTE_ADDR): a third
    call from an address is told and let go while the other address is let
    in; once one of the two has hung up and the other was killed outright,
    their address has its two lines back, no more, and after the sweep no
    count is left in the spool."""
    door = Door(args, extra="lines-per-address = 2\n")

    def web_from(address, name, script):
        env = dict(WEB_ENV, REMOTE_ADDR=address)
        return LinkCaller(name, [args.door, "-f", door.config, "--web"], env, script, "utf-8")

    def refused(c):
        yield Expect(2, 2, TOO_MANY)
        code = yield Exit()
        assert code == 0, f"the refused door ended {code}"

    def refuse_one_more():
        before = door.folders()
        c = web_from("203.0.113.9", "one call too many", refused)
        run_callers([c], DEADLINE)
        assert not c.failure, f"{c.name}: {c.failure}\n{c.screen.dump()}"
        assert door.folders() == before, f"a refused call left {set(door.folders()) - set(before)}"

    def in_until(ending):
        def script(c):
            yield MENU
            yield Barrier("all in", on_open=refuse_one_more)
            if ending == "hang up":
                yield HangUp()
            elif ending == "killed":
                vorq, _, _, _ = vorq_of(c)
                os.kill(c.pid, signal.SIGKILL)
                os.kill(vorq, signal.SIGKILL)
            else:
                c.send("7")
            yield Exit()
        return script

    try:
        run([web_from("203.0.113.9", "first", in_until("hang up")),
             web_from("203.0.113.9", "second", in_until("killed")),
             web_from("203.0.113.10", "another address", in_until("key 7"))])
        run([web_from("203.0.113.9", "first again", in_until("key 7")),
             web_from("203.0.113.9", "second again", in_until("key 7"))])
        swept = subprocess.run([args.door, "-f", door.config, "--sweep"], capture_output=True, text=True)
        assert swept.returncode == 0, swept.stdout + swept.stderr
        left = [n for n in os.listdir(door.spool) if n.startswith(".caller-")]
        assert left == [] and door.folders() == [], f"left after the sweep: {left} {door.folders()}"
    finally:
        door.close()


def web_callers_share_stays_with_vorq_when_the_door_is_killed(args):
    """lines-per-address = 1: the door alone killed outright, its vorq still
    serving the caller; the share is vorq's until it ends, then free."""
    door = Door(args, extra="lines-per-address = 1\n")

    def web(name, script):
        return LinkCaller(name, [args.door, "-f", door.config, "--web"], WEB_ENV, script, "utf-8")

    def refused(c):
        yield Expect(2, 2, TOO_MANY)
        yield Exit()

    def let_in(c):
        yield MENU
        c.send("7")
        yield Exit()

    def door_killed(c):
        yield MENU
        vorq, _, _, _ = vorq_of(c)
        os.kill(c.pid, signal.SIGKILL)
        second = web("while vorq lives", refused)
        run_callers([second], DEADLINE)
        assert not second.failure, f"the share went with the door: {second.failure}\n{second.screen.dump()}"
        c.send("7")
        until = time.monotonic() + 20
        while time.monotonic() < until:
            with open(f"/proc/{vorq}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    break
            time.sleep(0.01)
        yield Exit()

    try:
        run([web("door killed", door_killed)])
        run([web("after vorq", let_in)])
    finally:
        door.close()


def stdio_caller_fills_in_the_form_in_code_page_437(args):
    door = Door(args)
    application = Application(4)
    seen = {}

    def script(c):
        yield MENU
        seen["vorq"] = vorq_of(c)
        yield from fill_in(c, application)  # its prompts' "¿" read as code page 437
        c.send("7")
        code = yield Exit()
        assert code == 0, f"the door ended {code}"

    try:
        argv = [args.door, "-f", door.config, "--stdio"]
        run([LinkCaller("stdio", argv, BBS_ENV, script, "cp437")])
        _, vorq_argv, env, folder = seen["vorq"]
        assert vorq_argv == [args.vorq, "--stdio", "--idle-limit", "15"], vorq_argv
        assert f"TERM=ansi" in env and not any(e.startswith("LANG=") for e in env), env
        expect_one_application(door, application, "local-0")  # a socket pair has no address
    finally:
        door.close()


def bbs_caller_on_the_drop_files_socket(args):
    """A relay's plain socket, named by a drop file given by a relative path."""
    door = Door(args)
    application = Application(3)
    seen = {}
    listener = socket.create_server(("127.0.0.1", 0))
    caller_side = socket.create_connection(listener.getsockname())
    door_side, _ = listener.accept()
    caller_port = caller_side.getsockname()[1]
    listener.close()
    folder = os.path.join(door.root, "node3")
    os.mkdir(folder)
    with open(os.path.join(folder, "DOOR32.SYS"), "w") as f:
        f.write(f"2\r\n{door_side.fileno()}\r\n38400\r\nClub BBS\r\n7\r\nA Caller\r\nacaller\r\n"
                "10\r\n60\r\n1\r\n3\r\n")

    def script(c):
        yield MENU
        seen["vorq"] = vorq_of(c)
        yield from fill_in(c, application)
        c.send("7")
        code = yield Exit()
        assert code == 0, f"the door ended {code}"

    try:
        argv = [args.door, "-f", door.config, "--bbs", "DOOR32.SYS", "--plain-socket"]
        previous = os.getcwd()
        os.chdir(folder)
        try:
            c = LinkCaller("bbs", argv, BBS_ENV, script, "cp437", inherited=door_side, peer=caller_side)
            run([c])
        finally:
            os.chdir(previous)
        _, vorq_argv, _, _ = seen["vorq"]
        drop_file = os.path.join(folder, "DOOR32.SYS")
        assert vorq_argv == [args.vorq, "--door", drop_file, "--plain-socket", "--idle-limit", "15"], vorq_argv
        expect_one_application(door, application, f"127.0.0.1-{caller_port}")
    finally:
        door.close()


def web_caller_behind_a_trusted_proxy(args):
    """X-Forwarded-For (HTTP_X_FORWARDED_FOR from websocketd) names the caller
    only when the connection comes from a proxy door.conf trusts."""
    forwarded = "198.51.100.66, 192.0.2.44"  # the caller's own claim, then the proxy's
    cases = [("127.0.0.1", "192.0.2.44-0"), ("203.0.113.9", "203.0.113.9-4567")]
    for peer, tag in cases:
        door = Door(args)
        with open(door.config, "a") as f:
            f.write("web-trusted-proxy = 127.0.0.1, ::1\n")
        application = Application(5)

        def script(c):
            yield MENU
            yield from fill_in(c, application)
            c.send("7")
            code = yield Exit()
            assert code == 0, f"the door ended {code}"

        env = {**WEB_ENV, "REMOTE_ADDR": peer, "HTTP_X_FORWARDED_FOR": forwarded}
        try:
            run([LinkCaller(f"web from {peer}", [args.door, "-f", door.config, "--web"], env, script, "utf-8")])
            expect_one_application(door, application, tag)
        finally:
            door.close()


SCENARIOS = [
    web_caller_behind_a_trusted_proxy,
    web_caller_hangs_up_after_the_form,
    web_caller_signalled_as_websocketd_does,
    web_caller_past_the_lines_gets_the_busy_screen,
    web_callers_share_of_the_lines_per_address,
    web_callers_share_stays_with_vorq_when_the_door_is_killed,
    stdio_caller_fills_in_the_form_in_code_page_437,
    bbs_caller_on_the_drop_files_socket,
]


def main():
    args = door_test_arguments()
    run_scenarios(SCENARIOS, args)


if __name__ == "__main__":
    main()
