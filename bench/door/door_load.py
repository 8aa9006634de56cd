"""Load on the door: N callers at once through the fixture's sshd on loopback,
each scripted through the menu, one newsletter and the application form, then
key 7. Reports the sessions that completed, the applications collected against
those filled in (and whether each is intact), the server side's memory and CPU
per caller, and the time a caller waits for the first menu against a single
caller on an idle server.

Run by run-door-bench (which starts the sshd and exports FIXTURE_*); the ssh
client's command line follows `--`. Bounded: every run has a deadline, after
which its callers are killed and counted as not completed."""

import argparse
import glob
import json
import os
import resource
import statistics
import sys
import time
from collections import defaultdict

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/door"))
from vorq_callers import MENU, Application, Barrier, Caller, Exit, fill_in, read_newsletter, run_callers  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024


def proc_table():
    """pid -> (ppid, comm) of every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
        except OSError:
            continue
        close = text.rfind(")")
        comm = text[text.find("(") + 1 : close]
        ppid = int(text[close + 2 :].split()[1])
        table[int(entry)] = (ppid, comm)
    return table


def descendants(root):
    table = proc_table()
    children = defaultdict(list)
    for pid, (ppid, _) in table.items():
        children[ppid].append(pid)
    found, todo = [], list(children[root])
    while todo:
        pid = todo.pop()
        found.append((pid, table[pid][1]))
        todo.extend(children[pid])
    return found


def memory_of(pid):
    """(RSS, PSS) in KiB, or None for a process that has gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            values = dict(line.split(":", 1) for line in f if ":" in line and not line.startswith(" "))
        return int(values["Rss"].split()[0]), int(values["Pss"].split()[0])
    except (OSError, KeyError, ValueError):
        return None


def cpu_ticks(pid, children=True):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    own = int(fields[11]) + int(fields[12])
    return own + (int(fields[13]) + int(fields[14]) if children else 0)


def role(comm):
    if comm.startswith("sshd"):
        return "sshd"
    return comm if comm in ("vorq", "vorq-door", "vorq-command", "sh") else "other"


class Sampler:
    """Memory of everything the listening sshd runs for its callers."""

    def __init__(self, listener):
        self.listener = listener
        self.peak_pss = 0
        self.peak_processes = 0
        self.at_menu = None

    def sample(self):
        by_role = defaultdict(lambda: {"processes": 0, "rss": 0, "pss": 0, "vorq_rss": []})
        for pid, comm in descendants(self.listener):
            memory = memory_of(pid)
            if memory is None:
                continue
            entry = by_role[role(comm)]
            entry["processes"] += 1
            entry["rss"] += memory[0]
            entry["pss"] += memory[1]
            if comm == "vorq":
                entry["vorq_rss"].append(memory[0])
        total_pss = sum(e["pss"] for e in by_role.values())
        processes = sum(e["processes"] for e in by_role.values())
        self.peak_pss = max(self.peak_pss, total_pss)
        self.peak_processes = max(self.peak_processes, processes)
        return {"by_role": dict(by_role), "pss": total_pss, "processes": processes}

    def snapshot_at_menu(self):
        self.at_menu = self.sample()
        self.at_menu["time"] = time.monotonic()


def quiet_server(listener, seconds=30):
    """Waits until the listener has no session left (all reaped into its CPU)."""
    until = time.monotonic() + seconds
    while descendants(listener) and time.monotonic() < until:
        time.sleep(0.1)
    return not descendants(listener)


def one_run(count, ssh, env, applications_folder, deadline, leave_at_menu=False):
    for path in glob.glob(os.path.join(applications_folder, "*")):
        os.remove(path)
    listener = int(os.environ["FIXTURE_SSHD_PID"])
    assert quiet_server(listener), "sessions of an earlier run are still there"
    sampler = Sampler(listener)
    forms = {}

    def script_for(number):
        application = Application(number)
        forms[number] = application

        def script(c):
            yield MENU
            c.mark("menu")
            yield Barrier("all at the menu", on_open=sampler.snapshot_at_menu)
            if leave_at_menu:
                c.send("7")
                code = yield Exit()
                assert code == 0, f"ssh ended with {code}"
                return
            c.result = yield from read_newsletter(c, "123"[number % 3])
            yield from fill_in(c, application)
            c.mark("filled in")
            c.send("7")
            code = yield Exit()
            assert code == 0, f"ssh ended with {code}"

        return script

    callers = [Caller(f"caller {n}", ssh, env, script_for(n)) for n in range(1, count + 1)]
    server_before = cpu_ticks(listener)
    clients_before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    run_callers(callers, deadline, on_tick=sampler.sample, tick=1.0)
    wall = time.monotonic() - started
    quiet = quiet_server(listener)
    server_cpu = (cpu_ticks(listener) - server_before) / TICKS
    clients_after = resource.getrusage(resource.RUSAGE_CHILDREN)
    client_cpu = (clients_after.ru_utime + clients_after.ru_stime) - (clients_before.ru_utime + clients_before.ru_stime)

    completed = [c for c in callers if not c.failure and c.exit_code == 0]
    filled = [c for c in callers if "filled in" in c.marks]
    expected = {forms[int(c.name.split()[1])].file_bytes() for c in filled}
    collected = sorted(glob.glob(os.path.join(applications_folder, "*")))
    contents = []
    for path in collected:
        with open(path, "rb") as f:
            contents.append(f.read())
    intact = [b for b in contents if b in expected]
    waits = sorted(c.marks["menu"] - c.marks["start"] for c in callers if "menu" in c.marks)
    failures = defaultdict(int)
    for c in callers:
        if c.failure:
            failures[c.failure.split(" while ")[0][:80]] += 1
    menu = sampler.at_menu or {"by_role": {}, "pss": 0, "processes": 0}
    vorq_rss = menu["by_role"].get("vorq", {}).get("vorq_rss", [])
    at_menu = len(waits)
    return {
        "callers": count,
        "completed": len(completed),
        "filled_in": len(filled),
        "collected": len(collected),
        "intact": len(intact),
        "distinct_intact": len(set(intact)),
        "failures": dict(failures),
        "wall_s": round(wall, 2),
        "server_quiet_after": quiet,
        "first_menu_s": {
            "median": round(statistics.median(waits), 3) if waits else None,
            "p90": round(waits[int(0.9 * (len(waits) - 1))], 3) if waits else None,
            "max": round(waits[-1], 3) if waits else None,
        },
        "server_cpu_s_per_caller": round(server_cpu / count, 4),
        "client_cpu_s_per_caller": round(client_cpu / count, 4),
        "at_menu": {
            "callers": at_menu,
            "processes": menu["processes"],
            "pss_kib_per_caller": round(menu["pss"] / at_menu) if at_menu else None,
            "by_role_pss_kib_per_caller": {r: round(e["pss"] / at_menu) for r, e in menu["by_role"].items()}
            if at_menu else {},
            "vorq_rss_kib_median": statistics.median(vorq_rss) if vorq_rss else None,
        },
        "peak_pss_kib_per_caller": round(sampler.peak_pss / count),
        "peak_processes": sampler.peak_processes,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--callers", default="50,200", help="crowd sizes, comma-separated")
    parser.add_argument("--idle-runs", type=int, default=10, help="single-caller runs on the idle server")
    parser.add_argument("--json", help="write every run's figures here")
    parser.add_argument("ssh", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    ssh = [a for a in args.ssh if a != "--"]
    env = {"TERM": "xterm-256color", "PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", "/root")}
    applications_folder = os.environ["FIXTURE_APPLICATIONS"]

    runs = []
    for _ in range(args.idle_runs):
        runs.append(one_run(1, ssh, env, applications_folder, deadline=60))
    idle_menu = statistics.median(r["first_menu_s"]["median"] for r in runs if r["first_menu_s"]["median"])
    # The listener's CPU counts in ticks of 10 ms; over back-to-back runs the
    # rounding does not add up, so the mean over all of them is the finer figure.
    idle_cpu = statistics.mean(r["server_cpu_s_per_caller"] for r in runs)
    for count in (int(n) for n in args.callers.split(",")):
        runs.append(one_run(count, ssh, env, applications_folder, deadline=min(240, 60 + count)))

    print(f"idle single caller: first menu {idle_menu:.3f} s (median of {args.idle_runs}), "
          f"server CPU {idle_cpu * 1000:.1f} ms (mean)")
    for r in runs[args.idle_runs:]:
        m = r["first_menu_s"]
        print(f"\n{r['callers']} callers at once: {r['completed']} completed, {r['filled_in']} filled in, "
              f"{r['collected']} collected, {r['intact']} intact ({r['distinct_intact']} distinct), "
              f"wall {r['wall_s']} s, failures {r['failures'] or 'none'}")
        print(f"  first menu: median {m['median']} s, p90 {m['p90']} s, max {m['max']} s "
              f"(median {m['median'] / idle_menu:.1f}x the idle single caller)")
        print(f"  server CPU per caller {r['server_cpu_s_per_caller'] * 1000:.1f} ms "
              f"({r['server_cpu_s_per_caller'] / idle_cpu:.2f}x idle); "
              f"callers' ssh CPU per caller {r['client_cpu_s_per_caller'] * 1000:.1f} ms")
        a = r["at_menu"]
        print(f"  at the menu, all {a['callers']} at once: {a['processes']} server processes, "
              f"PSS per caller {a['pss_kib_per_caller']} KiB {a['by_role_pss_kib_per_caller']}, "
              f"vorq RSS median {a['vorq_rss_kib_median']} KiB; peak PSS per caller {r['peak_pss_kib_per_caller']} KiB")
    ok = all(r["completed"] == r["callers"] and r["intact"] == r["filled_in"] == r["collected"] for r in runs)
    # What of a session's CPU is logging in and out: as many callers as the
    # first crowd, who leave at the menu.
    crowd = runs[args.idle_runs]
    leaving = one_run(crowd["callers"], ssh, env, applications_folder, deadline=min(240, 60 + crowd["callers"]),
                      leave_at_menu=True)
    leave_cpu = leaving["server_cpu_s_per_caller"]
    print(f"\n{leaving['callers']} callers at once who leave at the menu: {leaving['completed']} completed, "
          f"server CPU per caller {leave_cpu * 1000:.1f} ms, against "
          f"{crowd['server_cpu_s_per_caller'] * 1000:.1f} ms for the whole session")
    ok = ok and leaving["completed"] == leaving["callers"]
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"idle_first_menu_s": idle_menu, "idle_server_cpu_s": idle_cpu,
                       "leave_at_menu": leaving, "runs": runs}, f, indent=1)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
