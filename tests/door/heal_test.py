"""The spool heals while it serves: a dead session's folder on line 1 (lines =
1, so every caller comes to that line) is collected by the next session on
the line before its menu, or by the sweep the timer runs, exactly once, and a
live caller's folder is never touched. The dead sessions: one killed outright
after the form, so that its line is busy again when the next caller comes;
one whose launcher was killed while its vorq lived on; one whose collection
failed (the applications folder unusable) until room was made. Each door runs
under a session-leader shell, as sshd runs it. Needs no root and no server.

  heal_test.py --door PATH --vorq PATH --command PATH --demo DIR"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hangup_test import (  # noqa: E402
    door_test_arguments, end_of_descendants, make_door, report_and_exit, waiting_folders)
from sweep_test import door_and_vorq, leave_after_vorq  # noqa: E402
from vorq_callers import MENU, Application, Caller, Exit, fill_in, run_callers  # noqa: E402

DEADLINE = 120


class Door:
    def __init__(self, args):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="vorq-heal-")
        self.config, self.spool, self.applications = make_door(self.root, args.vorq, args.command, args.demo, 1)

    def caller(self, name, script, after_door=":"):
        argv = ["/bin/sh", "-c", f"{self.args.door} -f {self.config}; {after_door}"]
        return Caller(name, argv, {"PATH": "/usr/bin:/bin", "TERM": "xterm"}, script)

    def folders(self):
        return waiting_folders(self.spool)

    def collected(self):
        """How often each content was collected; temporaries count as problems."""
        contents = {}
        for name in os.listdir(self.applications):
            with open(os.path.join(self.applications, name), "rb") as f:
                contents.setdefault(f.read(), []).append(name)
        return contents

    def sweep(self):
        result = subprocess.run([self.args.door, "-f", self.config, "--sweep"], capture_output=True, text=True,
                                timeout=60)
        found = re.search(r"(\d+) folders removed, (\d+) applications collected, (\d+) live", result.stdout)
        assert found, f"the sweep ended {result.returncode}: {result.stdout}{result.stderr}"
        return tuple(int(n) for n in found.groups())

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def run(door, callers, problems):
    run_callers(callers, DEADLINE)
    problems += [f"{c.name}: {c.failure}" for c in callers if c.failure]
    if end_of_descendants(60):
        problems.append("processes still running a minute after the callers")


def killed_after_the_form(application):
    def script(c):
        yield MENU
        yield from fill_in(c, application)
        door, vorq = door_and_vorq(c)
        os.kill(door, signal.SIGKILL)
        os.kill(vorq, signal.SIGKILL)
        yield Exit()
    return script


def launcher_killed_vorq_lives_on(door, application, problems):
    """The door is killed at the menu after the form; the sweep must leave
    the folder alone while vorq runs; then the caller leaves."""
    def script(c):
        yield MENU
        yield from fill_in(c, application)
        launcher, vorq = door_and_vorq(c)
        os.kill(launcher, signal.SIGKILL)
        before = door.folders()
        if door.sweep() != (0, 0, 1) or door.folders() != before:
            problems.append(f"the sweep touched a live caller's folder: {before} then {door.folders()}")
        leave_after_vorq(c, vorq)
        yield Exit()
    return script


def collection_fails_until_room_is_made(door, application):
    """The applications folder is not one when the caller leaves: the
    collection fails and the folder stays."""
    away = door.applications + ".away"

    def script(c):
        yield MENU
        yield from fill_in(c, application)
        os.rename(door.applications, away)
        with open(door.applications, "w"):
            pass
        c.send("7")
        yield Exit()
        os.remove(door.applications)
        os.rename(away, door.applications)
    return script


def next_caller_finds_it_collected(door, expected, problems):
    """The next caller on the line: by its menu the dead folders are
    collected and gone, its own folder the only one left."""
    def script(c):
        yield MENU
        left = door.folders()
        if len(left) != 1:
            problems.append(f"at the next caller's menu the spool holds {left}")
        contents = door.collected()
        for application in expected:
            found = contents.get(application.file_bytes(), [])
            if len(found) != 1:
                problems.append(f"at the next caller's menu collected {len(found)} times, not once: {found}")
        # The sweep beside it: the line is busy, its folder live.
        if door.sweep() != (0, 0, 1) or door.folders() != left:
            problems.append(f"the sweep touched the live caller's folder: {left} then {door.folders()}")
        c.send("7")
        yield Exit()
    return script


def one_case(args, name, dead_sessions, finisher, number):
    door = Door(args)
    problems = []
    try:
        expected = []
        for index, make_script in enumerate(dead_sessions):
            application = Application(number + index)
            expected.append(application)
            run(door, [door.caller(f"{name} {index}", make_script(door, application, problems),
                                   getattr(make_script, "after_door", ":"))], problems)
        # Each dead session's successor on the line collected the one before.
        early = [a.file_bytes() for a in expected[:-1]]
        if len(door.folders()) != 1 or sorted(door.collected()) != sorted(early):
            problems.append(f"before the finisher: folders {door.folders()}, collected {door.collected()}")
        if finisher == "the next session":
            run(door, [door.caller(f"{name}: next", next_caller_finds_it_collected(door, expected, problems))],
                problems)
        else:
            removed, collected, live = door.sweep()
            if (collected, live) != (1, 0):
                problems.append(f"the sweep collected {collected} with {live} live, not 1")
        door.sweep()  # the timer's next run finds nothing more to do
        contents = door.collected()
        for application in expected:
            found = contents.pop(application.file_bytes(), [])
            if len(found) != 1:
                problems.append(f"collected {len(found)} times, not once: {found}")
        if contents:
            problems.append(f"collected what no caller filled in: {list(contents.values())}")
        if door.folders():
            problems.append(f"left in the spool: {door.folders()}")
        print(f"{name}, finished by {finisher}: {'ok' if not problems else 'FAILED'}")
        return [f"{name}, finished by {finisher}: {p}" for p in problems]
    finally:
        door.close()


def main():
    args = door_test_arguments()
    killed = lambda door, application, problems: killed_after_the_form(application)  # noqa: E731
    lives_on = launcher_killed_vorq_lives_on
    lives_on.after_door = "exec sleep 600"  # the session leader stays, so vorq is not hung up
    fails = lambda door, application, problems: collection_fails_until_room_is_made(door, application)  # noqa: E731
    cases = [
        ("two killed outright, the line busy again", [killed, killed], ["the next session"]),
        ("the launcher killed, vorq lived on", [lives_on], ["the next session", "the sweep"]),
        ("the collection failed until room was made", [fails], ["the next session", "the sweep"]),
    ]
    results = []
    number = 100
    for name, dead, finishers in cases:
        for finisher in finishers:
            results.append(one_case(args, name, dead, finisher, number))
            number += 10
    report_and_exit(results)


if __name__ == "__main__":
    main()
