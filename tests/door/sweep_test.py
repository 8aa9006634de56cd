"""The sweep after sessions killed outright: the door and vorq are killed with
SIGKILL at each step of a session (at the menu before the form, in the middle
of the form, after it, and the door alone just as vorq has ended, while it
collects), then `vorq-door --sweep` runs. Every finished application must be
collected exactly once, every dead session's folder removed, and a live
caller's folder (the door killed, vorq still running) never touched. Each
door runs under a session-leader shell, as sshd runs it, so that killing the
door does not hang the terminal up. Needs no root and no server.

  sweep_test.py --door PATH --vorq PATH --command PATH --demo DIR"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hangup_test import LOCK_FILE, door_test_arguments, end_of_descendants, make_door, report_and_exit  # noqa: E402
from vorq_callers import MENU, Application, Barrier, Caller, Exit, Expect, fill_in, run_callers  # noqa: E402

CALLERS_PER_STEP = 8
DEADLINE = 120


def child_of(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        children = [int(child) for child in f.read().split()]
    assert len(children) == 1, f"{pid} has children {children}"
    return children[0]


def door_and_vorq(c):
    """The caller's program is a session-leader shell running the door."""
    door = child_of(c.pid)
    return door, child_of(door)


def state_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "gone"


def leave_after_vorq(c, vorq):
    """The caller leaves through the farewell; once vorq has ended, its
    session leader is ended too."""
    c.send("7")
    until = time.monotonic() + 20
    while state_of(vorq) not in ("Z", "gone") and time.monotonic() < until:
        time.sleep(0.01)
    os.kill(c.pid, signal.SIGTERM)


def kill_both(c):
    door, vorq = door_and_vorq(c)
    os.kill(door, signal.SIGKILL)
    os.kill(vorq, signal.SIGKILL)


def at_the_menu(c):
    yield MENU
    kill_both(c)
    yield Exit()
    return 0  # finished applications


def in_the_form(c):
    yield MENU
    c.send("4")
    yield Expect(2, 1, " Handle [\u00bf? ")
    c.send(c.application.handle + "\r")
    yield Expect(3, 1, " Name   [\u00bf? ")
    kill_both(c)
    yield Exit()
    return None  # what the form wrote so far may be collected, once at most


def after_the_form(c):
    yield MENU
    yield from fill_in(c, c.application)
    kill_both(c)
    yield Exit()
    return 1


def while_collecting(c):
    """The door alone, the moment vorq has ended: into its collection."""
    yield MENU
    yield from fill_in(c, c.application)
    door, vorq = door_and_vorq(c)
    c.send("7")
    until = time.monotonic() + 20
    while state_of(vorq) not in ("Z", "gone") and time.monotonic() < until:
        pass
    time.sleep(c.delay)
    try:
        os.kill(door, signal.SIGKILL)
    except ProcessLookupError:
        pass  # done already: it collected the application itself
    yield Exit()
    return 1


def door_killed_vorq_still_running(c):
    """The caller is still there: the sweep must leave the folder alone. The
    session leader stays (as a BBS's or websocketd's would), so that the
    door's death does not hang vorq up; it is ended once vorq has gone."""
    yield MENU
    yield from fill_in(c, c.application)
    door, vorq = door_and_vorq(c)
    os.kill(door, signal.SIGKILL)
    yield Barrier("doors killed", on_open=c.on_all_doors_killed)
    leave_after_vorq(c, vorq)
    yield Exit()
    return 1
door_killed_vorq_still_running.after_door = "exec sleep 600"


STEPS = [at_the_menu, in_the_form, after_the_form, while_collecting, door_killed_vorq_still_running]


def sweep(door, config):
    result = subprocess.run([door, "-f", config, "--sweep"], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, f"the sweep ended {result.returncode}: {result.stdout}{result.stderr}"
    found = re.search(r"(\d+) folders removed, (\d+) applications collected, (\d+) live", result.stdout)
    assert found, result.stdout
    return tuple(int(n) for n in found.groups())


def one_step(args, step, number_base):
    root = tempfile.mkdtemp(prefix="vorq-sweep-")
    try:
        config, spool, applications = make_door(root, args.vorq, args.command, args.demo, 50)
        problems = []

        def folders():
            return sorted(name for name in os.listdir(spool) if not LOCK_FILE.match(name))

        def on_all_doors_killed():
            before = folders()
            removed, collected, live = sweep(args.door, config)
            if (removed, collected, live) != (0, 0, len(before)) or folders() != before:
                problems.append(f"the sweep touched live callers: {removed} removed, {collected} collected,"
                                f" {live} live, folders {before} then {folders()}")

        callers = []
        for i in range(CALLERS_PER_STEP):
            argv = ["/bin/sh", "-c", f"{args.door} -f {config}; {getattr(step, 'after_door', ':')}"]
            c = Caller(f"{step.__name__} {i}", argv, {"PATH": "/usr/bin:/bin", "TERM": "xterm"}, step)
            c.application = Application(number_base + i)
            c.delay = i * 0.0002  # from before the collection to after it
            c.on_all_doors_killed = on_all_doors_killed
            callers.append(c)
        run_callers(callers, DEADLINE)
        problems += [f"{c.name}: {c.failure}" for c in callers if c.failure]
        if end_of_descendants(60):
            problems.append("processes still running a minute after the kills")
        swept = sweep(args.door, config)
        contents = {}
        for name in os.listdir(applications):
            with open(os.path.join(applications, name), "rb") as f:
                contents.setdefault(f.read(), []).append(name)
        for c in callers:
            expected = c.application.file_bytes()
            if c.result is None:  # in the form: a beginning of the application, once at most
                found = [b for b in contents if expected.startswith(b)]
                if len(found) > 1 or any(len(contents[b]) > 1 for b in found):
                    problems.append(f"{c.name}: what the form wrote was collected more than once")
                for b in found:
                    del contents[b]
                continue
            found = contents.pop(expected, [])
            if len(found) != c.result:
                problems.append(f"{c.name}: collected {len(found)} times, not {c.result}: {found}")
        if contents:
            problems.append(f"collected files no caller filled in: {list(contents.values())}")
        if folders():
            problems.append(f"left in the spool after the sweep: {folders()}")
        print(f"{step.__name__}: {CALLERS_PER_STEP} callers, {len(os.listdir(applications))} files collected,"
              f" {swept[1]} of them by the sweep, {len(folders())} folders left")
        return problems
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    args = door_test_arguments()
    report_and_exit(one_step(args, step, 1000 * (index + 1)) for index, step in enumerate(STEPS))


if __name__ == "__main__":
    main()
