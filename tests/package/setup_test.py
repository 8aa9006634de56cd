#!/usr/bin/env python3
"""vorq-door-setup run again and again on a trial root: what it says it made,
kept or changed, door.conf's other settings kept when its programs change, the
refusals that leave everything as it was, the warnings, and the officers'
group. Needs root (it makes a throwaway account and group)."""
import argparse
import grp
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


class SetupTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vorq-setup-test.")
        os.chmod(self.root, 0o755)
        self.account = f"vset{os.getpid() % 100000}"
        self.officers = f"voff{os.getpid() % 100000}"
        self.conf = os.path.join(self.root, "etc/vorq/door.conf")
        self.applications = os.path.join(self.root, "var/spool/vorq/applications")
        self.spool = os.path.join(self.root, "var/spool/vorq/work")
        # Two folders of programs, as an install under /usr/local and then the package.
        self.old_bin = os.path.join(self.root, "old-bin")
        self.new_bin = os.path.join(self.root, "new-bin")
        for folder in (self.old_bin, self.new_bin):
            os.mkdir(folder)
            for program in ("vorq", "vorq-command", "vorq-door"):
                shutil.copy(os.path.join(ARGS.build, program), os.path.join(folder, program))

    def tearDown(self):
        subprocess.run(["userdel", self.account], stderr=subprocess.DEVNULL)
        subprocess.run(["groupdel", self.officers], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.root, ignore_errors=True)

    def setup(self, *options, status=0):
        result = subprocess.run([ARGS.setup, "--root", self.root, "--account", self.account, *options],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, status, result.stdout + result.stderr)
        return result

    def verdicts(self, result):
        """Each line's word (made, kept, changed) by what it names, the root taken out."""
        found = {}
        for line in result.stdout.splitlines():
            words = line.removeprefix("vorq-door-setup: ").split(None, 1)
            found[words[1].replace(self.root, "")] = words[0]
        return found

    def test_first_run_makes_everything_and_a_second_keeps_it(self):
        first = self.setup("--bindir", self.new_bin, "--sbindir", self.new_bin, "--issue-from", ARGS.demo)
        made = [what for what, word in self.verdicts(first).items() if word == "made"]
        for name in ("/etc/vorq/door.conf", "/etc/vorq/authorized_keys", "/etc/vorq/sshd-match.conf",
                     "/var/spool/vorq/work", "/var/spool/vorq/applications", "/srv/vorq/issue", "the account"):
            self.assertTrue(any(what.startswith(name) for what in made), f"{name} not made: {first.stdout}")
        with open(self.conf) as conf:
            text = conf.read()
        self.assertIn(f"vorq = {self.new_bin}/vorq\n", text)
        self.assertIn(f"command = {self.new_bin}/vorq-command\n", text)
        with open(os.path.join(self.root, "etc/vorq/sshd-match.conf")) as match:
            block = match.read()
        self.assertIn(f"Match User {self.account}\n", block)
        self.assertIn(f"ForceCommand {self.new_bin}/vorq-door -f {self.conf}\n", block)
        self.assertEqual(first.stderr, "")

        second = self.setup("--bindir", self.new_bin, "--sbindir", self.new_bin)
        self.assertEqual(set(self.verdicts(second).values()), {"kept"}, second.stdout)
        with open(self.conf) as conf:
            self.assertEqual(conf.read(), text)

    def test_new_programs_change_only_their_lines_or_are_refused(self):
        self.setup("--bindir", self.old_bin, "--sbindir", self.old_bin, "--issue-from", ARGS.demo)
        with open(self.conf, "a") as conf:
            conf.write("lines = 7\nidle = 3\n")
        # Programs that are there stay without --bindir: the sysop's choice.
        kept = self.setup("--sbindir", self.new_bin)
        self.assertIn(f"vorq = {self.old_bin}/vorq (a program", kept.stdout)

        with open(self.conf) as conf:
            before = conf.read()
        for options, words in [
            (["--bindir", os.path.join(self.root, "nothing-here")], "is no program to put in its place"),
            (["--officers", "no-such-group-here"], "there is no group 'no-such-group-here'"),
            (["--account", "Bad Name"], "is not an account name"),
            (["--issue-from", self.root], "there is no"),
        ]:
            refused = self.setup(*options, status=1)
            self.assertIn(words, refused.stderr, options)
            with open(self.conf) as conf:
                self.assertEqual(conf.read(), before, options)

        changed = self.setup("--bindir", self.new_bin, "--sbindir", self.new_bin)
        verdict = self.verdicts(changed)
        line = next(what for what, word in verdict.items() if what.startswith("/etc/vorq/door.conf"))
        self.assertEqual(verdict[line], "changed", changed.stdout)
        self.assertIn("vorq /old-bin/vorq -> /new-bin/vorq; command /old-bin/vorq-command -> /new-bin/vorq-command", line)
        self.assertIn("every other setting kept", line)
        with open(self.conf) as conf:
            after = conf.read()
        self.assertEqual(after, before.replace(self.old_bin, self.new_bin))
        self.assertIn("lines = 7\nidle = 3\n", after)

    def test_wrong_modes_are_changed_and_missing_paths_warned(self):
        self.setup("--bindir", self.new_bin, "--sbindir", self.new_bin, "--issue-from", ARGS.demo)
        os.chmod(self.spool, 0o777)
        os.chown(self.applications, 0, 0)
        with open(self.conf) as conf:
            text = conf.read()
        missing = os.path.join(self.root, "missing/vorq")
        with open(self.conf, "w") as conf:
            conf.write(text.replace(f"vorq = {self.new_bin}/vorq\n", f"vorq = {missing}\n"))
        # A program that is gone is replaced by the installed one, the
        # setup's default, without --bindir.
        result = self.setup("--sbindir", self.new_bin)
        installed = os.path.join(ARGS.prefix, "bin/vorq")
        self.assertIn(f"vorq {missing} -> {installed}", result.stdout)
        self.assertIn(f"command = {self.new_bin}/vorq-command (a program", result.stdout)
        self.assertEqual(mode_of(self.spool), 0o700)

        os.chmod(self.spool, 0o777)
        result = self.setup("--bindir", self.new_bin, "--sbindir", os.path.join(self.root, "nowhere"))
        verdict = self.verdicts(result)
        self.assertEqual(verdict.get(f"/var/spool/vorq/work from {self.account}:{self.account} 777 to "
                                     f"{self.account}:{self.account} 700"), "changed", result.stdout)
        self.assertEqual(mode_of(self.spool), 0o700)
        self.assertEqual(pwd.getpwuid(os.stat(self.applications).st_uid).pw_name, self.account)
        self.assertIn("sshd-match.conf runs", result.stderr)
        self.assertIn("which is not a program", result.stderr)

    def test_a_new_door_conf_naming_programs_not_there_is_warned_of(self):
        empty = os.path.join(self.root, "empty-bin")
        os.mkdir(empty)
        result = self.setup("--bindir", empty, "--sbindir", self.new_bin)
        for name, program in (("vorq", "vorq"), ("command", "vorq-command")):
            self.assertIn(f"warning: {self.conf} names {name} = {empty}/{program}, which is not a program",
                          result.stderr)
        self.assertIn("holds no issue yet", result.stderr)
        self.assertNotIn("sshd-match.conf runs", result.stderr)

    def test_officers_read_the_applications_old_and_new(self):
        self.setup("--bindir", self.new_bin, "--sbindir", self.new_bin)
        account = pwd.getpwnam(self.account)
        old = os.path.join(self.applications, "20260101-000000-local-0-h-1-1.TXT")
        handled = os.path.join(self.applications, "handled")
        os.mkdir(handled, 0o750)
        older = os.path.join(handled, "20251231-000000-local-0-h-1-1.TXT")
        for path in (old, older):
            with open(path, "w") as application:
                application.write("x\r\n")
            os.chmod(path, 0o600)
        for path in (old, older, handled):
            os.chown(path, account.pw_uid, account.pw_gid)

        subprocess.run(["groupadd", self.officers], check=True)
        result = self.setup("--officers", self.officers)
        self.assertIn("changed  3 application(s)", result.stdout)
        group = grp.getgrnam(self.officers).gr_gid
        self.assertEqual(mode_of(self.applications), 0o2750)
        self.assertEqual(os.stat(self.applications).st_gid, group)
        for path, wanted in ((old, 0o640), (older, 0o640), (handled, 0o2750)):
            self.assertEqual(os.stat(path).st_gid, group, path)
            self.assertEqual(mode_of(path), wanted, path)

        # Run again without --officers, the group stays.
        again = self.setup()
        self.assertIn(f"kept     {self.applications} ({self.account}:{self.officers} 2750)", again.stdout)
        self.assertEqual(os.stat(self.applications).st_gid, group)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True, help="the vorq-door-setup to test")
    parser.add_argument("--build", required=True, help="the build folder with the programs")
    parser.add_argument("--prefix", required=True, help="where the setup is installed")
    parser.add_argument("--demo", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
