"""End to end through OpenSSH: callers log in over loopback to the fixture's
sshd (tests/door/sshd-fixture.sh, started by run-door-test), vorq-door gives
each a folder of their own, and the applications they fill in are collected
byte for byte. Also the door's refusals, run as the account itself.

Run by run-door-test, which exports the fixture's FIXTURE_* names and passes
the ssh client's command line after the arguments."""

import fcntl
import glob
import os
import pwd
import re
import shutil
import stat
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vorq_callers import (  # noqa: E402
    MENU, Application, Barrier, Caller, Exit, Expect, HangUp, fill_in, read_newsletter, run_callers)

SSH = sys.argv[1:]
USER = os.environ["FIXTURE_USER"]
BIN = os.environ["FIXTURE_BIN"]
CONFIG = os.environ["FIXTURE_CONFIG"]
SPOOL = os.environ["FIXTURE_SPOOL"]
APPLICATIONS = os.environ["FIXTURE_APPLICATIONS"]
DEMO = os.environ["FIXTURE_DEMO"]
ISSUE = os.path.join(os.environ["FIXTURE_ROOT"], "srv/vorq/issue")
ISSUE_FILES = ["DATA0", "DATA3", "DATA5", "DATA6", "DATA7"]
RUNUSER = shutil.which("runuser", path="/usr/sbin:/sbin:/usr/bin:/bin") or "runuser"
DEADLINE = 120  # seconds for one scenario; a passing one takes a few

# The client's own environment: what it sends is refused by the Match block,
# and what sshd lets through anyway is not passed on by the door.
CLIENT_ENV = {
    "TERM": "xterm-256color",
    "PATH": "/usr/bin:/bin",
    "HOME": os.environ.get("HOME", "/root"),
    "LANG": "C.UTF-8",
    "LC_ALL": "/tmp/not-a-locale",
}
SEND_ENV = ["-o", "SendEnv=LANG LC_ALL"]
# A caller's command: sshd must run the door instead, and nothing may print this.
HOSTILE_COMMAND = ["printf 'PWN%s' ED; exec /bin/sh"]

NAME_PATTERN = re.compile(r"^\d{8}-\d{6}-127\.0\.0\.1-\d+-[A-Za-z0-9.-]+-\d+-\d+\.TXT$")
# The lines' lock files and hint stay, and a killed session's share of the lines
# until the sweep.
LOCK_FILE = re.compile(r"^\.(line-\d{2,3}\.lock|line-hint|caller-[0-9A-Za-z.:_]+-\d+\.lock)$")

failures = []
passed = 0


def scenario(function):
    """Runs one scenario with the applications folder and the spool empty
    before, and reports it."""
    global passed
    for path in glob.glob(os.path.join(APPLICATIONS, "*")) + glob.glob(os.path.join(SPOOL, "*")):
        shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    try:
        function()
        passed += 1
        print(f"ok   {function.__name__}")
    except AssertionError as error:
        failures.append(function.__name__)
        print(f"FAIL {function.__name__}: {error}")
    sys.stdout.flush()
    return function


def caller(name, script, extra=(), command=()):
    return Caller(name, [SSH[0], *SEND_ENV, *extra, *SSH[1:], *command], CLIENT_ENV, script)


def run(callers):
    run_callers(callers, DEADLINE)
    for c in callers:
        assert not c.failure, f"{c.name}: {c.failure}\n{c.screen.dump()}\n{c.output[-600:]!r}"


def spool_folders():
    return sorted(name for name in os.listdir(SPOOL) if not LOCK_FILE.match(name))


def collected():
    return sorted(glob.glob(os.path.join(APPLICATIONS, "*")) + glob.glob(os.path.join(APPLICATIONS, ".*")))


def wait_until(condition, what, seconds=20):
    until = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < until, f"{what} did not happen within {seconds} s"
        time.sleep(0.05)


def account_processes(command=None):
    uid = pwd.getpwnam(USER).pw_uid
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.stat(f"/proc/{entry}").st_uid != uid:
                continue
            with open(f"/proc/{entry}/comm") as f:
                comm = f.read().strip()
        except OSError:
            continue
        if command is None or comm == command:
            found.append(int(entry))
    return found


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(e.decode().split("=", 1) for e in f.read().split(b"\0") if e)


def check_caller_process():
    """The running door and vorq: sshd took no environment from the caller
    (the Match block's AcceptEnv), the door got the caller's command and ran
    vorq with a fixed environment, in a private folder, on a read-only issue."""
    (door,) = account_processes("vorq-door") or [None]
    assert door, "no vorq-door process of the account"
    door_environment = environment_of(door)
    assert "LANG" not in door_environment and "LC_ALL" not in door_environment, (
        f"sshd passed the caller's LANG or LC_ALL on: {door_environment}"
    )
    assert door_environment.get("SSH_ORIGINAL_COMMAND") == HOSTILE_COMMAND[0], door_environment
    (pid,) = account_processes("vorq") or [None]
    assert pid, "no vorq process of the account"
    entries = sorted(f"{name}={value}" for name, value in environment_of(pid).items())
    folder = os.readlink(f"/proc/{pid}/cwd")
    expected = sorted([f"COMSPEC={BIN}/vorq-command", f"HOME={folder}", "PATH=/usr/bin:/bin", "TERM=xterm-256color"])
    assert entries == expected, f"vorq's environment is {entries}, not {expected}"
    assert os.path.dirname(folder) == SPOOL and re.match(r"^line-\d{2,3}-[A-Za-z0-9]{8}$", os.path.basename(folder)), folder
    info = os.stat(folder)
    assert stat.S_IMODE(info.st_mode) == 0o700, f"working folder mode {oct(info.st_mode)}"
    assert info.st_uid == pwd.getpwnam(USER).pw_uid, "working folder is not the account's"
    for name in ISSUE_FILES:
        path = os.path.join(folder, name)
        assert stat.S_IMODE(os.lstat(path).st_mode) == 0o444 and stat.S_ISREG(os.lstat(path).st_mode), path
        with open(path, "rb") as copy, open(os.path.join(DEMO, name), "rb") as demo_file:
            assert copy.read() == demo_file.read(), f"{name} in the working folder differs from the demo's"


def page_count(name):
    with open(os.path.join(DEMO, name), "rb") as f:
        return int(f.read().split(b"\r\n")[3])


@scenario
def one_caller_reads_fills_in_and_leaves():
    application = Application(1)

    def script(c):
        yield MENU
        check_caller_process()
        pages = yield from read_newsletter(c, "1")
        assert pages == page_count("DATA5"), f"{pages} pages of DATA5 shown"
        yield from fill_in(c, application)
        c.send("7")
        code = yield Exit()
        assert code == 0, f"ssh ended with {code}"

    one = caller("one", script, command=HOSTILE_COMMAND)
    run([one])
    assert b"PWNED" not in one.output, "the caller's command ran"
    files = collected()
    assert len(files) == 1, f"collected {files}"
    assert NAME_PATTERN.match(os.path.basename(files[0])), files[0]
    with open(files[0], "rb") as f:
        assert f.read() == application.file_bytes(), "the application's bytes differ"
    assert stat.S_IMODE(os.stat(files[0]).st_mode) == 0o640
    assert spool_folders() == [], f"left in the spool: {spool_folders()}"


@scenario
def callers_filling_in_at_once_each_get_their_own_application():
    applications = [Application(n) for n in range(2, 7)]

    def script_for(application):
        def script(c):
            yield MENU
            # Every form is open (and its file emptied) before anyone answers.
            yield from fill_in(c, application, barrier="forms open")
            c.send("7")
            code = yield Exit()
            assert code == 0, f"ssh ended with {code}"

        return script

    run([caller(a.handle, script_for(a)) for a in applications])
    contents = []
    for path in collected():
        assert NAME_PATTERN.match(os.path.basename(path)), path
        with open(path, "rb") as f:
            contents.append(f.read())
    assert sorted(contents) == sorted(a.file_bytes() for a in applications), (
        f"{len(contents)} applications collected for {len(applications)} filled in, or not byte for byte"
    )
    assert spool_folders() == [], f"left in the spool: {spool_folders()}"


@scenario
def a_dropped_line_still_delivers_the_application():
    application = Application(7)

    def script(c):
        yield MENU
        yield from fill_in(c, application)

    dropped = caller("dropped", script)
    run_callers([dropped], DEADLINE, on_tick=lambda: dropped.done and dropped.kill(), tick=0.05)
    assert dropped.result is None and not dropped.failure, dropped.failure
    wait_until(lambda: collected() and not spool_folders(), "the collection after the hang-up")
    (path,) = collected()
    with open(path, "rb") as f:
        assert f.read() == application.file_bytes(), "the application's bytes differ"
    wait_until(lambda: not account_processes(), "the end of the account's processes")


@scenario
def a_form_left_unfinished_leaves_nothing_behind():
    def until_form_is_open(c):
        yield MENU
        c.send("4")
        yield Expect(2, 1, " Handle [\u00bf? ")
        c.send("Half")

    dropped = caller("unfinished", until_form_is_open)
    run_callers([dropped], DEADLINE, on_tick=lambda: dropped.done and dropped.kill(), tick=0.05)
    assert not dropped.failure, dropped.failure
    wait_until(lambda: not spool_folders(), "the working folder's removal")
    assert collected() == [], f"collected {collected()}"


@scenario
def a_missing_issue_file_is_one_line_to_the_caller():
    aside = os.path.join(ISSUE, "DATA6.aside")
    os.rename(os.path.join(ISSUE, "DATA6"), aside)
    try:

        def script(c):
            code = yield Exit()
            assert code == 1, f"ssh ended with {code}"

        refused = caller("refused", script)
        run([refused])
    finally:
        os.rename(aside, os.path.join(ISSUE, "DATA6"))
    text = refused.output.decode("utf-8", "replace")
    assert f"vorq-door: the issue folder {ISSUE} lacks DATA6" in text, text
    assert spool_folders() == [] and collected() == []


@scenario
def a_terminal_type_that_is_not_a_plain_name_is_refused():
    def script(c):
        code = yield Exit()
        assert code == 1, f"ssh ended with {code}"

    refused = caller("odd TERM", script)
    refused.env = dict(CLIENT_ENV, TERM="xterm;x")
    run([refused])
    text = refused.output.decode("utf-8", "replace")
    assert "vorq-door: the terminal's type (TERM) is missing or not a plain name" in text, text
    assert spool_folders() == [] and collected() == []


@scenario
def a_caller_past_the_lines_is_told_and_let_go():
    """One line, held by another session (the test, holding the line's lock
    as a door would): the caller sees the busy screen and ssh ends 0."""
    with open(CONFIG) as f:
        good = f.read()
    with open(CONFIG, "a") as f:
        f.write("lines = 1\n")
    lock_path = os.path.join(SPOOL, ".line-01.lock")
    try:
        with open(lock_path, "a") as lock:
            account = pwd.getpwnam(USER)
            os.chown(lock_path, account.pw_uid, account.pw_gid)
            fcntl.flock(lock, fcntl.LOCK_EX)

            def script(c):
                yield Expect(2, 2, "The line is busy. Please call again later.")
                code = yield Exit()
                assert code == 0, f"the busy caller's ssh ended with {code}"

            run([caller("busy", script)])
    finally:
        with open(CONFIG, "w") as f:
            f.write(good)
    assert spool_folders() == [] and collected() == []


TOO_MANY = "Too many calls from your address. Please call again later."


def children_of(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return [int(child) for child in f.read().split()]


@scenario
def each_address_gets_its_share_of_the_lines():
    """lines-per-address = 2: callers from 127.0.0.1 and 127.0.0.2. A third
    call from 127.0.0.1 is told and let go (ssh ends 0, nothing left) while
    127.0.0.2 is let in; --who lists the three. Once one of 127.0.0.1's
    sessions was killed outright (door and vorq, SIGKILL) and, later, one
    hung up, the address has its two lines back and no more."""
    with open(CONFIG) as f:
        good = f.read()
    with open(CONFIG, "a") as f:
        f.write("lines-per-address = 2\n")
    from_second = ("-b", "127.0.0.2")

    def refused(c):
        yield Expect(2, 2, TOO_MANY)
        code = yield Exit()
        assert code == 0, f"the refused caller's ssh ended with {code}"

    def one_too_many(then=None):
        def on_open():
            before = spool_folders()
            c = caller("one call too many", refused)
            run([c])
            assert spool_folders() == before, f"the refused call left {set(spool_folders()) - set(before)}"
            if then:
                then()
        return on_open

    def who_then_kill():
        who = subprocess.run([RUNUSER, "-u", USER, "--", f"{BIN}/vorq-door", "-f", CONFIG, "--who"],
                             capture_output=True, text=True, timeout=30)
        in_use = [line.split() for line in who.stdout.splitlines() if re.match(r"^\d{2,3} ", line)]
        addresses = sorted(fields[2] for fields in in_use if fields[1] == "ssh")
        assert addresses == ["127.0.0.1", "127.0.0.1", "127.0.0.2"], who.stdout
        def doors_of_first():
            found = []
            for pid in account_processes("vorq-door"):
                try:
                    if environment_of(pid).get("SSH_CONNECTION", "").startswith("127.0.0.1 ") and children_of(pid):
                        found.append(pid)
                except OSError:
                    pass  # the refused caller's door, ending
            return found

        wait_until(lambda: len(doors_of_first()) == 2, "two doors of 127.0.0.1 running vorq")
        doors = doors_of_first()
        (vorq,) = children_of(doors[0])
        os.kill(doors[0], 9)
        os.kill(vorq, 9)

    def let_in(barrier, ending="7"):
        def script(c):
            yield MENU
            yield barrier
            if ending == "hang up":
                yield HangUp()
            else:
                c.send("7")  # to a killed session's ssh too: it ends either way
            yield Exit()
        return script

    try:
        first = Barrier("all in", on_open=one_too_many(then=who_then_kill))
        run([caller("127.0.0.1 a", let_in(first)), caller("127.0.0.1 b", let_in(first)),
             caller("127.0.0.2", let_in(first), extra=from_second)])
        wait_until(lambda: not account_processes(), "the end of the account's processes")
        again = Barrier("in again", on_open=one_too_many())
        run([caller("127.0.0.1 c", let_in(again)), caller("127.0.0.1 d", let_in(again, "hang up"))])
        wait_until(lambda: not account_processes(), "the end of the account's processes")
        last = Barrier("in at last", on_open=one_too_many())
        run([caller("127.0.0.1 e", let_in(last)), caller("127.0.0.1 f", let_in(last))])
    finally:
        with open(CONFIG, "w") as f:
            f.write(good)
    swept = subprocess.run([RUNUSER, "-u", USER, "--", f"{BIN}/vorq-door", "-f", CONFIG, "--sweep"],
                           capture_output=True, text=True, timeout=60)
    assert swept.returncode == 0, swept.stdout + swept.stderr
    left = [name for name in os.listdir(SPOOL) if name.startswith(".caller-")]
    assert left == [] and spool_folders() == [], f"left after the sweep: {left} {spool_folders()}"


def door_as_account(config, stdin=subprocess.DEVNULL):
    return subprocess.run(
        [RUNUSER, "-u", USER, "--", f"{BIN}/vorq-door", "-f", config],
        stdin=stdin, capture_output=True, text=True, timeout=30, env={"PATH": "/usr/bin:/bin"},
    )


@scenario
def the_door_refuses_with_one_line():
    folder = os.path.join(os.path.dirname(CONFIG), "trials")
    os.makedirs(folder, mode=0o755, exist_ok=True)
    with open(CONFIG) as f:
        good = f.read()
    locked = os.path.join(folder, "locked-spool")
    os.makedirs(locked, mode=0o755, exist_ok=True)  # root's: the account cannot write there
    empty_issue = os.path.join(folder, "issue")
    os.makedirs(empty_issue, mode=0o755, exist_ok=True)
    for name in ISSUE_FILES[:3]:
        with open(os.path.join(DEMO, name), "rb") as src, open(os.path.join(empty_issue, name), "wb") as dst:
            dst.write(src.read())

    def with_setting(name, value):
        return re.sub(rf"(?m)^{name} = .*$", f"{name} = {value}", good)

    cases = [
        ("a missing file", with_setting("issue", empty_issue), 0o644, f"the issue folder {empty_issue} lacks DATA6"),
        ("a spool it cannot write", with_setting("spool", locked), 0o644, f"the spool {locked} is not a writable folder"),
        ("an applications folder it cannot write", with_setting("applications", locked), 0o644,
         f"the applications folder {locked} is not a writable folder"),
        ("a relative path", with_setting("spool", "spool"), 0o644, "spool must be an absolute path"),
        ("an unknown setting", good + "shell = /bin/sh\n", 0o644, "unknown setting 'shell'"),
        ("a setting left out", re.sub(r"(?m)^command = .*\n", "", good), 0o644, "no 'command = ...' line"),
        ("a configuration others may change", good, 0o666, "must not be writable by group or others"),
        ("no terminal", good, 0o644, "needs a terminal: connect with ssh -t"),
    ]
    for what, text, mode, message in cases:
        path = os.path.join(folder, "door.conf")
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        result = door_as_account(path)
        lines = result.stderr.splitlines()
        assert result.returncode == 1, f"{what}: exit {result.returncode}, {result.stderr!r}"
        assert len(lines) == 1 and lines[0].startswith("vorq-door: ") and message in lines[0], (
            f"{what}: {result.stderr!r}"
        )
    assert spool_folders() == [] and collected() == []

    check = door_as_account(CONFIG)
    assert check.returncode == 1  # the fixture's own configuration: only the terminal is missing
    ready = subprocess.run([RUNUSER, "-u", USER, "--", f"{BIN}/vorq-door", "-f", CONFIG, "--check"],
                           capture_output=True, text=True, timeout=30)
    assert ready.returncode == 0 and ready.stdout.startswith("vorq-door: ready:"), ready


print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
