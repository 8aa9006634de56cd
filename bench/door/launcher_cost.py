"""What the launcher adds before the first menu: vorq started alone in a
pseudo-terminal (in a folder holding the issue, with the environment the door
gives it) against vorq-door starting it, taking a line, making the working
folder and copying the issue first. Rounds alternate between the two; each
round's time runs from the fork to "Your Choice [" on the screen. Needs no
root and no server; not run by CI.

  bench/door/launcher_cost.py [--rounds 20] [--build build] [--door PROGRAM]"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "../../tests/door"))
from hangup_test import make_door  # noqa: E402
from vorq_callers import MENU, Caller, Exit, run_callers  # noqa: E402


def time_to_menu(argv, env, cwd):
    def script(c):
        yield MENU
        c.mark("menu")
        c.send("7")
        yield Exit()

    caller = Caller("bench", argv, env, script)
    previous = os.getcwd()
    os.chdir(cwd)
    try:
        run_callers([caller], 30)
    finally:
        os.chdir(previous)
    if caller.failure:
        sys.exit(f"{argv[0]}: {caller.failure}")
    return (caller.marks["menu"] - caller.marks["start"]) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--build", default=os.path.join(here, "../../build"))
    parser.add_argument("--door", help="another launcher to measure instead of the build's")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    vorq, command, door = (os.path.join(build, name) for name in ("vorq", "vorq-command", "vorq-door"))
    door = os.path.abspath(args.door) if args.door else door
    root = tempfile.mkdtemp(prefix="vorq-launcher-bench-")
    try:
        config, spool, applications = make_door(root, vorq, command, os.path.join(here, "../../demo"), 50)
        alone = os.path.join(root, "alone")
        shutil.copytree(os.path.join(root, "issue"), alone)
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm"}
        vorq_env = dict(env, HOME=alone, COMSPEC=command)
        times = {"vorq": [], "door": []}
        for _ in range(3):  # warm the caches
            time_to_menu([vorq], vorq_env, alone)
            time_to_menu([door, "-f", config], env, "/")
        for _ in range(args.rounds):
            times["vorq"].append(time_to_menu([vorq], vorq_env, alone))
            times["door"].append(time_to_menu([door, "-f", config], env, "/"))
        vorq_median = statistics.median(times["vorq"])
        door_median = statistics.median(times["door"])
        print(f"rounds: {args.rounds}, load average: {os.getloadavg()[0]:.2f}")
        print(f"vorq alone to the first menu:     median {vorq_median:.2f} ms"
              f" (min {min(times['vorq']):.2f}, max {max(times['vorq']):.2f})")
        print(f"through vorq-door:                median {door_median:.2f} ms"
              f" (min {min(times['door']):.2f}, max {max(times['door']):.2f})")
        print(f"the launcher's own cost:          {door_median - vorq_median:.2f} ms")
        print(f"collected during the bench:       {len(os.listdir(applications))} files"
              f" (key 7 at the menu leaves none)")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
