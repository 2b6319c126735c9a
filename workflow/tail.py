"""The ledger of a study's tail on this machine (study key `tail: widen`), in RESULTS/.tail/.

tools/run-study writes it once, before the engine starts: the cores, the runs this
invocation will start (per program, with the threads each asks for), and the most threads a
run may take. Each run and analysis job enters itself (pid and threads) while it works; a
run that ends complete leaves its folder among those whose analysis is still to come, which
reserve one core each until the analysis enters itself. Every change is made under an
fcntl.flock lock on .tail/lock; an entry whose pid is gone (a killed job) counts for nothing.

The engine's own accounting is not told of a widened run. That cannot oversubscribe the
machine: a run widens only into cores that are idle once every job in the ledger, every
analysis still to come and every run still to start has its threads counted, so every job
the engine may yet start (a run, an analysis, the aggregation after all of them) finds its
cores free when it starts, as the engine assumes.
"""

import contextlib
import fcntl
import json
import os

from folders import entry, make_folders, open_write

LEDGER = ".tail/ledger.json"
LOCK = ".tail/lock"


def start(results, cores, runs, max_threads, analyses):
    """The ledger of an invocation that will start RUNS, a list of (program, threads)."""
    make_folders(results, ".tail")
    to_start = {}
    for program, threads in runs:
        to_start.setdefault(program, {"threads": threads, "count": 0})["count"] += 1
    with locked(results):
        write(results, {"cores": cores, "max_threads": max_threads, "analyses": analyses,
                        "to_start": to_start, "running": {}, "awaiting": []})


def remove(results):
    """The ledger of an earlier invocation gone: without one every run takes its own threads."""
    for name in (LEDGER, LOCK):
        with contextlib.suppress(FileNotFoundError):
            os.remove(entry(results, name))
    with contextlib.suppress(FileNotFoundError, OSError):
        os.rmdir(entry(results, ".tail"))


def on(results):
    return os.path.isfile(entry(results, LEDGER))


@contextlib.contextmanager
def locked(results):
    with open_write(entry(results, LOCK), append=True) as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def read(results):
    with open(entry(results, LEDGER)) as f:
        ledger = json.load(f)
    ledger["running"] = {pid: threads for pid, threads in ledger["running"].items() if alive(pid)}
    return ledger


def write(results, ledger):
    with open_write(entry(results, LEDGER + ".tmp")) as f:
        json.dump(ledger, f, indent=1)
        f.write("\n")
    os.replace(entry(results, LEDGER + ".tmp"), entry(results, LEDGER))


def alive(pid):
    try:
        os.kill(int(pid), 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def widened(ledger, program, threads):
    """The threads a run of PROGRAM that asks for THREADS takes as it starts: its own, and
    when fewer runs are left to start than cores are idle, an equal share of the idle ones
    (all of them for the last run to start), at most the ledger's most."""
    waiting = ledger["to_start"].get(program)
    if waiting is None or waiting["count"] == 0:
        return threads  # not a run the ledger expected: it takes nothing beyond its own
    left = sum(p["count"] for p in ledger["to_start"].values())  # this run among them
    needed = sum(p["threads"] * p["count"] for p in ledger["to_start"].values())
    idle = ledger["cores"] - sum(ledger["running"].values()) - len(ledger["awaiting"]) - needed
    share = max(0, idle) // left
    return max(threads, min(threads + share, ledger["max_threads"]))


@contextlib.contextmanager
def run_entered(results, program, threads, folder):
    """The threads of a starting run of PROGRAM into FOLDER (its own, THREADS, or more),
    held in the ledger while the run works; a run that ends without a fault reserves its
    analysis' core. Without a ledger (the tail not widened) the run takes THREADS."""
    if not on(results):
        yield threads
        return
    pid = str(os.getpid())
    with locked(results):
        ledger = read(results)
        taken = widened(ledger, program, threads)
        waiting = ledger["to_start"].get(program)
        if waiting is not None and waiting["count"] > 0:
            waiting["count"] -= 1
        ledger["running"][pid] = taken
        write(results, ledger)
    complete = False
    try:
        yield taken
        complete = True
    finally:
        with locked(results):
            ledger = read(results)
            ledger["running"].pop(pid, None)
            if complete and ledger["analyses"]:
                ledger["awaiting"].append(folder)
            write(results, ledger)


@contextlib.contextmanager
def analysis_entered(results, folder):
    """An analysis' one core, held in the ledger while it works, in place of the one its
    run's folder reserved; nothing without a ledger."""
    if not on(results):
        yield
        return
    pid = str(os.getpid())
    with locked(results):
        ledger = read(results)
        if folder in ledger["awaiting"]:
            ledger["awaiting"].remove(folder)
        ledger["running"][pid] = 1
        write(results, ledger)
    try:
        yield
    finally:
        with locked(results):
            ledger = read(results)
            ledger["running"].pop(pid, None)
            write(results, ledger)
