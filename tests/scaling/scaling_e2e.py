"""Two door hosts behind one balancer (started by run-scaling-test): 100
callers at once through HAProxy fill in the form; every application must be
collected exactly once, byte for byte, under names that carry the host that
took it, with both hosts used, both spools left empty, and the secretary's
tool listing all of them.

Run by run-scaling-test, which passes the ssh client's command line (to the
balancer) as the arguments and the folders in SCALING_* names."""

import collections
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "door"))
from vorq_callers import MENU, Application, Caller, Exit, fill_in, run_callers  # noqa: E402

SSH = sys.argv[1:]
APPLICATIONS = os.environ["SCALING_APPLICATIONS"]
SPOOLS = os.environ["SCALING_SPOOLS"].split(":")
TOOL = os.environ["SCALING_TOOL"]
CALLERS = 100
DEADLINE = 300  # seconds for the whole crowd; it takes some tens
CLIENT_ENV = {"TERM": "xterm-256color", "PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", "/root")}
# YYYYMMDD-HHMMSS-ADDRESS-PORT-HOST-PID-SEQ.TXT; the address is the
# balancer's, which is not transparent here.
NAME = re.compile(r"^\d{8}-\d{6}-[0-9.]+-\d+-(?P<host>[A-Za-z0-9.-]+)-\d+-\d+\.TXT$")
# The lines' lock files and hint stay, and a killed session's share of the lines
# until the sweep.
LOCK_FILE = re.compile(r"^\.(line-\d{2,3}\.lock|line-hint|caller-[0-9A-Za-z.:_]+-\d+\.lock)$")


def left_behind():
    """What is still in the spools but the lines' lock files, and the
    collections still in progress."""
    left = [os.path.join(s, e) for s in SPOOLS for e in os.listdir(s) if not LOCK_FILE.match(e)]
    return left + [e for e in os.listdir(APPLICATIONS) if e.startswith(".incoming-")]


def script_for(application):
    def script(c):
        yield MENU
        yield from fill_in(c, application)
        c.send("7")
        code = yield Exit()
        assert code == 0, f"ssh ended with {code}"

    return script


def wait_until(condition, what, seconds=30):
    until = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < until, f"{what} did not happen within {seconds} s: left {left_behind()[:5]}"
        time.sleep(0.1)


def main():
    applications = [Application(n) for n in range(1, CALLERS + 1)]
    callers = [Caller(a.handle, SSH, CLIENT_ENV, script_for(a)) for a in applications]
    run_callers(callers, DEADLINE, start_gap=0.01)
    failed = [f"{c.name}: {c.failure}" for c in callers if c.failure]
    assert not failed, f"{len(failed)} callers failed, the first: {failed[:3]}"

    wait_until(lambda: not left_behind(), "the end of every collection")
    names = sorted(e for e in os.listdir(APPLICATIONS) if os.path.isfile(os.path.join(APPLICATIONS, e)))
    hosts = collections.Counter()
    contents = []
    for name in names:
        match = NAME.match(name)
        assert match, f"{name} is not a collected application's name"
        hosts[match["host"]] += 1
        with open(os.path.join(APPLICATIONS, name), "rb") as f:
            contents.append(f.read())
    assert len(names) == CALLERS, f"{len(names)} applications collected for {CALLERS} callers"
    assert set(hosts) == {"a", "b"}, f"applications by host: {dict(hosts)}"
    assert sorted(contents) == sorted(a.file_bytes() for a in applications), (
        "the collected files are not each caller's application once, byte for byte"
    )

    listed = subprocess.run([TOOL, "-d", APPLICATIONS, "list"], capture_output=True, check=False)
    assert listed.returncode == 0, f"vorq-applications list ended {listed.returncode}: {listed.stderr!r}"
    lines = listed.stdout.decode("utf-8", "replace").splitlines()
    for a in applications:
        found = [line for line in lines if re.search(rf"\b{a.handle}\b", line)]
        assert len(found) == 1, f"vorq-applications lists {a.handle} {len(found)} times"
    print(f"ok   {CALLERS} callers through the balancer, collected once each; by host: {dict(sorted(hosts.items()))}")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print(f"FAIL {error}")
        sys.exit(1)
