#!/usr/bin/env python3
"""The SSH callers of the whole-life test. The first caller fills in the form
and waits at the menu while a new issue is published; the second calls in
after that and must be shown the new issue's first page, the first one, still
in, its old one. Usage: life_ssh.py OLD_TEXT NEW_TEXT PUBLISH_COMMAND -- SSH..."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "door"))
from vorq_callers import MENU, PAGE, AnyOf, Application, Barrier, Caller, Exit, fill_in, run_callers  # noqa: E402


def first_page_of(caller, key):
    """From the menu: newsletter `key` to its end; returns its first page's screen."""
    caller.send(key)
    first = None
    while True:
        seen = yield AnyOf(PAGE, MENU)
        if seen is MENU:
            return first
        if first is None:
            first = caller.screen.dump()
        caller.send("\r")


def main():
    old_text, new_text, publish = sys.argv[1:4]
    assert sys.argv[4] == "--"
    ssh = sys.argv[5:]
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "HOME": os.environ.get("HOME", "/root")}
    failures = []

    def published_then_next_caller():
        result = subprocess.run(["sh", "-c", publish], capture_output=True, text=True)
        print(f"publish: {result.stdout.strip()} {result.stderr.strip()}".rstrip())
        if result.returncode != 0:
            failures.append(f"publishing failed ({result.returncode})")
            return

        def later(c):
            yield MENU
            page = yield from first_page_of(c, "1")
            assert page and new_text in page, f"the caller after the publish was not shown the new issue:\n{page}"
            c.send("7")
            code = yield Exit()
            assert code == 0, f"ssh ended with {code}"

        second = Caller("after the publish", ssh, env, later)
        run_callers([second], deadline=120)
        if second.failure:
            failures.append(f"after the publish: {second.failure}")

    def first(c):
        yield MENU
        yield from fill_in(c, Application(1))
        yield Barrier("publish", on_open=published_then_next_caller)
        page = yield from first_page_of(c, "1")
        assert page and old_text in page and new_text not in page, \
            f"the caller in during the publish did not keep the old issue:\n{page}"
        c.send("7")
        code = yield Exit()
        assert code == 0, f"ssh ended with {code}"

    caller = Caller("in during the publish", ssh, env, first)
    run_callers([caller], deadline=240)
    if caller.failure:
        failures.append(f"in during the publish: {caller.failure}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print("ssh: a form filled in; the caller in kept the old issue, the next one got the new")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
