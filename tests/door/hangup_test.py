"""Callers who hang up right after the form, without sshd: each caller is a
pseudo-terminal whose session leader is a shell running the door as its child,
as sshd runs it (`sh -c 'vorq-door -f CONF; :'`); once the form is filled in,
the terminal's master side is closed. Once every door process has ended,
every finished application must have been collected exactly once and every
working folder removed. Needs no root and no server.

  hangup_test.py --door PATH --vorq PATH --command PATH --demo DIR
                 [--callers 400] [--at-once 100] [--runs 3]"""

import argparse
import ctypes
import glob
import os
import re
import shutil
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vorq_callers import MENU, Application, Caller, Exit, HangUp, fill_in, run_callers  # noqa: E402

ISSUE_FILES = ["DATA0", "DATA3", "DATA5", "DATA6", "DATA7"]
DEADLINE = 300  # seconds for one batch of callers; a passing one takes seconds
PR_SET_CHILD_SUBREAPER = 36
# The lines' lock files and hint stay, and a killed session's share of the lines
# until the sweep.
LOCK_FILE = re.compile(r"^\.(line-\d{2,3}\.lock|line-hint|caller-[0-9A-Za-z.:_]+-\d+\.lock)$")


def make_door(root, vorq, command, demo, lines, extra="lines-per-address = 0\n"):
    """An issue, a spool, an applications folder and a door.conf under root;
    every caller comes from one place, so no share per address unless `extra`
    sets one."""
    issue, spool, applications = (os.path.join(root, name) for name in ("issue", "spool", "applications"))
    for folder in (issue, spool, applications):
        os.makedirs(folder, mode=0o700)
    for name in ISSUE_FILES:
        shutil.copy(os.path.join(demo, name), issue)
    config = os.path.join(root, "door.conf")
    with open(config, "w") as f:
        f.write(f"issue = {issue}\nspool = {spool}\napplications = {applications}\n"
                f"vorq = {vorq}\ncommand = {command}\nlines = {lines}\n{extra}")
    os.chmod(config, 0o644)
    return config, spool, applications


def waiting_folders(spool):
    """The working folders in the spool, without the lines' own files."""
    return sorted(n for n in os.listdir(spool) if not LOCK_FILE.match(n))


def collected_files(applications):
    """Each collected application's name and bytes, by name."""
    found = []
    for name in sorted(os.listdir(applications)):
        with open(os.path.join(applications, name), "rb") as f:
            found.append((name, f.read()))
    return found


def end_of_descendants(seconds):
    """Waits for every process left to this one (the orphaned doors come here,
    as this process is their subreaper); kills what is left at the deadline and
    says how many there were."""
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return 0
        if pid == 0:
            time.sleep(0.05)
    left = []
    for children in glob.glob(f"/proc/{os.getpid()}/task/*/children"):
        with open(children) as f:
            left += [int(pid) for pid in f.read().split()]
    for pid in left:
        os.kill(pid, signal.SIGKILL)
    while True:
        try:
            os.waitpid(-1, 0)
        except ChildProcessError:
            return len(left)


def one_run(args, run_number):
    """One run of args.callers callers; returns what went wrong, if anything."""
    root = tempfile.mkdtemp(prefix="vorq-hangup-")
    try:
        config, spool, applications = make_door(root, args.vorq, args.command, args.demo, args.at_once)
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm"}
        argv = ["/bin/sh", "-c", f"{args.door} -f {config}; :"]

        def script(c):
            yield MENU
            yield from fill_in(c, c.application)
            yield HangUp()
            yield Exit()

        filled = []
        problems = []
        for first in range(0, args.callers, args.at_once):
            batch = []
            for number in range(first, min(first + args.at_once, args.callers)):
                caller = Caller(f"caller {number}", argv, env, script)
                caller.application = Application(run_number * 10000 + number)
                batch.append(caller)
            run_callers(batch, DEADLINE)
            problems += [f"{c.name}: {c.failure}" for c in batch if c.failure]
            filled += [c.application for c in batch if not c.failure]
            left = end_of_descendants(60)
            if left:
                problems.append(f"{left} processes still running a minute after the hang-ups")
        names = os.listdir(applications)
        contents = {}
        for name in names:
            with open(os.path.join(applications, name), "rb") as f:
                contents.setdefault(f.read(), []).append(name)
        for application in filled:
            found = contents.pop(application.file_bytes(), [])
            if len(found) != 1:
                problems.append(f"{application.handle}'s application collected {len(found)} times: {found}")
        for names_of_stray in contents.values():
            problems.append(f"collected files that no caller filled in: {names_of_stray}")
        stray = [name for name in names if name.startswith(".incoming-")]
        if stray:
            problems.append(f"temporaries left in the applications folder: {stray}")
        left_in_spool = [name for name in os.listdir(spool) if not LOCK_FILE.match(name)]
        if left_in_spool:
            problems.append(f"{len(left_in_spool)} working folders left: {left_in_spool[:5]}")
        print(f"run {run_number}: {len(filled)} callers hung up after the form, {len(names)} files collected,"
              f" {len(left_in_spool)} folders left")
        return problems
    finally:
        shutil.rmtree(root, ignore_errors=True)


def door_test_arguments(parser=None):
    """The programs under test from the command line (--door, --vorq,
    --command, --demo, and whatever `parser` adds), with this process made
    the subreaper that collects the doors once their shells are gone."""
    parser = parser or argparse.ArgumentParser()
    for name in ("--door", "--vorq", "--command", "--demo"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit(f"cannot become a subreaper: errno {ctypes.get_errno()}")
    return args


def report_and_exit(problem_lists):
    """Prints the first problems of each run as it ends; exits 1 when any
    run had one, else 0."""
    failed = False
    for problems in problem_lists:
        for problem in problems[:20]:
            print(f"  {problem}")
        failed = failed or bool(problems)
    sys.exit(1 if failed else 0)


def run_scenarios(scenarios, args, chosen=()):
    """Runs each scenario (all, or those named in `chosen`), one line each,
    then the count; exits 1 when any failed, else 0."""
    failures = ran = 0
    for scenario in scenarios:
        if chosen and scenario.__name__ not in chosen:
            continue
        ran += 1
        try:
            scenario(args)
            print(f"ok   {scenario.__name__}")
        except AssertionError as error:
            failures += 1
            print(f"FAIL {scenario.__name__}: {error}")
        sys.stdout.flush()
    print(f"{ran - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--callers", type=int, default=400)
    parser.add_argument("--at-once", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3)
    args = door_test_arguments(parser)
    report_and_exit(one_run(args, run_number) for run_number in range(1, args.runs + 1))


if __name__ == "__main__":
    main()
