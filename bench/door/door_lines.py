"""Through the fixture's sshd: (1) the line limit, N lines and twice as many
callers at once: exactly N reach the menu and fill in the form, the others get
the busy screen and ssh ends 0, and nothing is left in the spool; (2) callers
hung up right after the form: of M callers at once, every tenth has its ssh
client killed (SIGKILL, SIGHUP, SIGTERM in turn) once the form is done, the
rest leave with key 7; every application must be collected exactly once and
every working folder removed, once the server has no session left.

Run by run-door-lines-bench (which starts sshd and exports FIXTURE_*); the ssh
client's command line follows `--`."""

import argparse
import os
import re
import signal
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "../../tests/door"))
sys.path.insert(0, here)
from door_load import quiet_server  # noqa: E402
from vorq_callers import MENU, AnyOf, Application, Barrier, Caller, Exit, Expect, fill_in, run_callers  # noqa: E402

CONFIG = os.environ["FIXTURE_CONFIG"]
SPOOL = os.environ["FIXTURE_SPOOL"]
APPLICATIONS = os.environ["FIXTURE_APPLICATIONS"]
LISTENER = int(os.environ["FIXTURE_SSHD_PID"])
ENV = {"TERM": "xterm-256color", "PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", "/root")}
LOCK_FILE = re.compile(r"^\.(line-\d{2,3}\.lock|line-hint|caller-[0-9A-Za-z.:_]+-\d+\.lock)$")


def set_lines(lines):
    with open(CONFIG) as f:
        text = re.sub(r"(?m)^lines = .*\n", "", f.read())
    with open(CONFIG, "w") as f:
        f.write(text + f"lines = {lines}\n")


def folders():
    return [n for n in os.listdir(SPOOL) if not LOCK_FILE.match(n)]


def empty_applications():
    for name in os.listdir(APPLICATIONS):
        os.remove(os.path.join(APPLICATIONS, name))


def collected_contents():
    contents = {}
    for name in os.listdir(APPLICATIONS):
        with open(os.path.join(APPLICATIONS, name), "rb") as f:
            contents.setdefault(f.read(), []).append(name)
    return contents


def busy_run(ssh, lines, callers):
    set_lines(lines)
    empty_applications()
    busy = Expect(2, 2, f"All {lines} lines are busy. Please call again later.", "the busy screen")

    def script(c):
        seen = yield AnyOf(MENU, busy)
        if seen is busy:
            c.outcome = "busy"
            code = yield Exit()
            assert code == 0, f"a busy caller's ssh ended {code}"
            return
        c.outcome = "menu"
        # Everyone else has been let in or turned away before the forms.
        yield Barrier("all answered")
        yield from fill_in(c, c.application)
        c.send("7")
        code = yield Exit()
        assert code == 0, f"ssh ended {code}"

    crowd = []
    for number in range(callers):
        c = Caller(f"caller {number}", ssh, ENV, script)
        c.application = Application(number)
        c.outcome = None
        crowd.append(c)
    begun = time.monotonic()
    run_callers(crowd, 60 + callers)
    wall = time.monotonic() - begun
    quiet = quiet_server(LISTENER)
    contents = collected_contents()
    menu = [c for c in crowd if c.outcome == "menu"]
    intact = sum(1 for c in menu if len(contents.get(c.application.file_bytes(), [])) == 1)
    failures = [f"{c.name}: {c.failure}" for c in crowd if c.failure]
    print(f"lines {lines}, {callers} callers at once: {len(menu)} reached the menu,"
          f" {sum(1 for c in crowd if c.outcome == 'busy')} got the busy screen,"
          f" {sum(len(v) for v in contents.values())} applications collected ({intact} intact, once each),"
          f" {len(folders())} folders left, server quiet: {quiet}, wall {wall:.1f} s")
    for failure in failures[:10]:
        print(f"  {failure}")


def hangup_run(ssh, callers, run_number):
    set_lines(callers)
    empty_applications()
    kills = [signal.SIGKILL, signal.SIGHUP, signal.SIGTERM]

    def script(c):
        yield MENU
        yield from fill_in(c, c.application)
        if c.kill_with:
            c.kill(c.kill_with)
            yield Exit()
            return
        c.send("7")
        code = yield Exit()
        assert code == 0, f"ssh ended {code}"

    crowd = []
    for number in range(callers):
        c = Caller(f"caller {number}", ssh, ENV, script)
        c.application = Application(run_number * 1000 + number)
        c.kill_with = kills[(number // 10) % 3] if number % 10 == 0 else None
        crowd.append(c)
    begun = time.monotonic()
    run_callers(crowd, 60 + callers)
    wall = time.monotonic() - begun
    quiet = quiet_server(LISTENER, 60)
    contents = collected_contents()
    once = sum(1 for c in crowd if len(contents.get(c.application.file_bytes(), [])) == 1)
    killed = [c for c in crowd if c.kill_with]
    killed_once = sum(1 for c in killed if len(contents.get(c.application.file_bytes(), [])) == 1)
    failures = [f"{c.name}: {c.failure}" for c in crowd if c.failure]
    print(f"run {run_number}: {callers} callers, {len(killed)} killed after the form: {once} of {callers}"
          f" collected exactly once ({killed_once} of {len(killed)} killed), {len(folders())} folders left,"
          f" server quiet: {quiet}, wall {wall:.1f} s")
    for failure in failures[:10]:
        print(f"  {failure}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lines", type=int, default=50)
    parser.add_argument("--busy-callers", type=int, default=100)
    parser.add_argument("--hangup-callers", type=int, default=200)
    parser.add_argument("--hangup-runs", type=int, default=8)
    parser.add_argument("ssh", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    ssh = args.ssh[1:] if args.ssh and args.ssh[0] == "--" else args.ssh
    print(f"load average {os.getloadavg()[0]:.2f}, {os.cpu_count()} cores")
    busy_run(ssh, args.lines, args.busy_callers)
    for run_number in range(1, args.hangup_runs + 1):
        hangup_run(ssh, args.hangup_callers, run_number)


if __name__ == "__main__":
    main()
