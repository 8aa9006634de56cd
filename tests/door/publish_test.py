"""Publishing an issue with the built vorq-door and vorq-check: what a
refused publish leaves (everything as it was), a publish killed after each of
its steps (the old issue or the new one, whole, and the next publish clears
up), --back, a caller already in who keeps the issue they started with while
the next gets the new one, and --check's refusals of an issue callers would
fail on or the account cannot read. Needs no server; the unreadable cases run
as nobody when the test is root.

  publish_test.py --door PATH --vorq PATH --command PATH --demo DIR"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hangup_test import ISSUE_FILES, door_test_arguments, make_door, run_scenarios  # noqa: E402
from links_test import WEB_ENV, LinkCaller, run  # noqa: E402
from vorq_callers import MENU, Exit, Expect  # noqa: E402

KILL_HOOK = "VORQ_DOOR_TEST_KILL_AFTER"
# The steps of a first publish onto a plain issue folder, in order, and
# whether the new issue is live once each is done.
PUBLISH_STEPS = [("versions-made", False), ("migration-stored", False), ("migration-swapped", False),
                 ("migrated", False), ("staged", False), ("stored", False), ("previous-noted", False),
                 ("switched", True), ("pruned", True)]
BACK_STEPS = [("switched", True), ("previous-noted", True)]


def newsletter(title, pages=1, lines=15):
    body = "".join(f"{title} line {n}\r\n" for n in range(1, lines + 1))
    return f"Tester\r\n{title}\r\nextra\r\n{pages}\r\n{body}".encode("cp437")


def issue_folder(root, name, demo, title, **changes):
    """A whole issue: the demo's with DATA5 titled `title`, then `changes`
    (a file's new bytes, or None to leave it out)."""
    folder = os.path.join(root, name)
    os.makedirs(folder)
    files = {n: open(os.path.join(demo, n), "rb").read() for n in ISSUE_FILES}
    files["DATA5"] = newsletter(title)
    files.update(changes)
    for n, data in files.items():
        if data is not None:
            with open(os.path.join(folder, n), "wb") as f:
                f.write(data)
    os.chmod(folder, 0o755)
    return folder


def contents(folder):
    return {n: open(os.path.join(folder, n), "rb").read() for n in ISSUE_FILES}


def snapshot(root):
    """Everything under root but the spool and applications: names, kinds,
    link targets and bytes."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in ("spool", "applications")]
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                seen[path] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                seen[path] = ("folder",)
            else:
                seen[path] = ("file", open(path, "rb").read())
    return seen


class Door:
    def __init__(self, args):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="vorq-publish-")
        os.chmod(self.root, 0o755)
        self.config, self.spool, self.applications = make_door(self.root, args.vorq, args.command, args.demo, 5)
        self.issue = os.path.join(self.root, "issue")
        self.old = contents(self.issue)
        self.new_issue = issue_folder(self.root, "new", args.demo, "New Title")
        self.new = contents(self.new_issue)

    def door(self, *arguments, env=None, user=None):
        argv = [self.args.door, "-f", self.config, *arguments]
        if user:
            argv = ["setpriv", f"--reuid={user}", "--regid=nogroup", "--clear-groups", "--"] + argv
        return subprocess.run(argv, capture_output=True, text=True, env={"PATH": "/usr/bin:/bin", **(env or {})})

    def publish(self, folder, **kw):
        return self.door("--publish", folder, **kw)

    def live(self):
        return contents(self.issue)

    def leftovers(self):
        names = os.listdir(self.root) + os.listdir(os.path.join(self.root, "issues"))
        return [n for n in names if n.startswith(".") and n != ".publish.lock"]

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def expect_ok(result, what):
    assert result.returncode == 0, f"{what}: status {result.returncode}: {result.stderr}"


def refused_publish_changes_nothing(args):
    """A bad issue is refused with the file, the line and the fix, onto a
    plain issue folder and onto a published one alike."""
    door = Door(args)
    cases = [
        ("a newsletter short of its pages", {"DATA5": newsletter("Short", pages=9, lines=1)},
         ["DATA5:5: error: error 62 on page 1", "fix:", "vorq-check --fix --count"]),
        ("a header cut short", {"DATA6": b"Tester\r\nTit"}, ["DATA6:2: error: error 62", "fix:"]),
        ("no page frame", {"DATA3": None}, ["lacks DATA3", "fix:"]),
        ("a page count beyond range", {"DATA7": b"A\r\nB\r\nC\r\n1E39\r\n"}, ["DATA7:4: error: error 6", "fix:"]),
    ]
    try:
        for published in (False, True):
            if published:
                expect_ok(door.publish(door.new_issue), "the good publish")
            before = snapshot(door.root)
            for i, (what, changes, words) in enumerate(cases):
                bad = issue_folder(door.root, f"bad-{published}-{i}", args.demo, "Bad", **changes)
                before[bad] = ("folder",)
                before.update({k: v for k, v in snapshot(bad).items()})
                result = door.publish(bad)
                assert result.returncode == 1, f"{what}: status {result.returncode}"
                for word in words:
                    assert word in result.stderr, f"{what}: no {word!r} in {result.stderr}"
                assert bad in result.stderr, f"{what}: the file is not named: {result.stderr}"
                after = snapshot(door.root)
                changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
                assert not changed, f"{what}: a refused publish changed {changed}"
    finally:
        door.close()


def publish_then_back_and_forth(args):
    door = Door(args)
    try:
        expect_ok(door.publish(door.new_issue), "the publish")
        assert os.path.islink(door.issue), "the issue path is not a link after a publish"
        assert door.live() == door.new, "the new issue is not live"
        expect_ok(door.door("--check"), "--check after the publish")
        expect_ok(door.door("--publish", "--back"), "--back")
        assert door.live() == door.old, "--back did not bring the old issue back"
        expect_ok(door.door("--publish", "--back"), "--back again")
        assert door.live() == door.new, "a second --back did not return to the new issue"
        third = issue_folder(door.root, "third", args.demo, "Third")
        expect_ok(door.publish(third), "the third publish")
        assert door.live() == contents(third)
        expect_ok(door.door("--publish", "--back"), "--back after the third")
        assert door.live() == door.new, "--back goes to the issue live before the last publish"
        kept = [n for n in os.listdir(os.path.join(door.root, "issues")) if n[0].isdigit()]
        assert len(kept) == 2, f"kept issues: {kept} (the live one and the previous)"
    finally:
        door.close()


def publish_killed_after_each_step(args):
    """SIGKILL after each step: the old issue or the new one is live, whole,
    as the step's place says; the next publish finishes the job."""
    for steps, back in ((PUBLISH_STEPS, False), (BACK_STEPS, True)):
        for step, new_live in steps:
            door = Door(args)
            try:
                if back:
                    expect_ok(door.publish(door.new_issue), "the publish before --back")
                    result = door.door("--publish", "--back", env={KILL_HOOK: step})
                    expected = door.old if new_live else door.new
                else:
                    result = door.publish(door.new_issue, env={KILL_HOOK: step})
                    expected = door.new if new_live else door.old
                what = f"{'--back' if back else 'publish'} killed after {step}"
                assert result.returncode == -signal.SIGKILL, f"{what}: never reached ({result.returncode}): {result.stderr}"
                assert door.live() == expected, f"{what}: the live issue is not the {'new' if new_live else 'old'} one"
                check = door.door("--check")
                assert check.returncode == 0, f"{what}: --check: {check.stderr}"
                again = issue_folder(door.root, "again", args.demo, "Again")
                expect_ok(door.publish(again), f"{what}: the next publish")
                assert door.live() == contents(again), f"{what}: the next publish is not live"
                assert door.leftovers() == [], f"{what}: left {door.leftovers()}"
            finally:
                door.close()


def caller_in_keeps_the_issue_they_started_with(args):
    door = Door(args)
    old_title = "Old Title"
    with open(os.path.join(door.issue, "DATA5"), "wb") as f:
        f.write(newsletter(old_title))

    def reader(title, on_menu=None):
        def script(c):
            yield MENU
            if on_menu:
                on_menu()
            c.send("1")
            yield Expect(2, 52, title)
            c.send("\r")
            yield MENU
            c.send("7")
            code = yield Exit()
            assert code == 0, f"the door ended {code}"
        return script

    def publish():
        expect_ok(door.publish(door.new_issue), "the publish while a caller is in")

    try:
        run([LinkCaller("in before", [args.door, "-f", door.config, "--web"], WEB_ENV, reader(old_title, publish),
                        "utf-8")])
        run([LinkCaller("in after", [args.door, "-f", door.config, "--web"], WEB_ENV, reader("New Title"), "utf-8")])
    finally:
        door.close()


def check_reads_the_newsletters_and_says_what_it_cannot_read(args):
    door = Door(args)
    user = "nobody" if os.getuid() == 0 else None
    try:
        cases = [("a newsletter short of its pages", {"DATA5": newsletter("Short", pages=2)},
                  "DATA5:19: error: error 62 on page 2"),
                 ("a missing newsletter", {"DATA6": None}, "lacks DATA6")]
        for i, (what, changes, words) in enumerate(cases):
            issue = issue_folder(door.root, f"check-{i}", args.demo, "Check", **changes)
            with open(door.config) as f:
                text = "".join(f"issue = {issue}\n" if line.startswith("issue ") else line for line in f)
            with open(door.config, "w") as f:
                f.write(text)
            result = door.door("--check")
            assert result.returncode == 1, f"{what}: status {result.returncode}"
            assert words in result.stderr, f"{what}: {result.stderr}"
        # A folder on the way the account may not enter is that, not a missing file.
        closed = os.path.join(door.root, "closed")
        os.makedirs(closed)
        hidden = issue_folder(closed, "issue", args.demo, "Hidden")
        os.chmod(closed, 0o700 if user else 0o000)
        with open(door.config) as f:
            lines = [line for line in f if not line.startswith(("issue ", "spool ", "applications "))]
        shared = os.path.join(door.root, "shared")
        for name in ("spool", "applications"):
            os.makedirs(os.path.join(shared, name), mode=0o777)
            os.chmod(os.path.join(shared, name), 0o777)
        os.chmod(shared, 0o755)
        with open(door.config, "w") as f:
            f.write(f"issue = {hidden}\nspool = {shared}/spool\napplications = {shared}/applications\n" + "".join(lines))
        result = door.door("--check", user=user)
        os.chmod(closed, 0o755)
        assert result.returncode == 1, f"unreadable: status {result.returncode}: {result.stderr}"
        assert f"cannot read {hidden}/DATA0 as the account " in result.stderr, result.stderr
        assert f"permission denied on {closed}" in result.stderr, result.stderr
        assert "lacks" not in result.stderr, result.stderr
    finally:
        door.close()


SCENARIOS = [
    refused_publish_changes_nothing,
    publish_then_back_and_forth,
    publish_killed_after_each_step,
    caller_in_keeps_the_issue_they_started_with,
    check_reads_the_newsletters_and_says_what_it_cannot_read,
]


def main():
    args = door_test_arguments()
    run_scenarios(SCENARIOS, args)


if __name__ == "__main__":
    main()
