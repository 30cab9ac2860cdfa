"""The replacing rows, on a tmpfs and on a real disk: vorbel-cli replacing an
existing CSV beside cp replacing a file, and on the disk also beside cp
followed by sync of the file, which is what the run's flush before its
rename amounts to. Every round runs each row once, so the machine's
wandering speed hits them alike; each figure is the median of its rounds.
Before each run, untimed, the old file is put in place (a copy of the
source, about as big as the CSV) and the disk is synced, so no run pays for
another's write-back; whatever a run leaves behind (vorbel-cli frees a
replaced file's pages in a detached grandchild) is waited for, untimed.

Environment: VORBEL_CLI, VORBEL_BASELINE (optional), VORBEL_SRC (a
page-cached source), VORBEL_TMPFS and VORBEL_DISK (folders), VORBEL_ROUNDS,
VORBEL_MIB."""
import ctypes
import os
import resource
import shlex
import statistics
import subprocess
import sys
import time

cli = os.environ["VORBEL_CLI"]
baseline = os.environ.get("VORBEL_BASELINE", "")
src = os.environ["VORBEL_SRC"]
tmpfs = os.environ["VORBEL_TMPFS"]
disk = os.environ["VORBEL_DISK"]
rounds = int(os.environ.get("VORBEL_ROUNDS", "9"))
mib = os.environ.get("VORBEL_MIB", "?")

PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def log(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


def reap():
    while True:
        try:
            os.waitpid(-1, 0)
        except ChildProcessError:
            return


def timed(command, out):
    subprocess.run(["cp", src, out], check=True)
    subprocess.run(["sync"], check=True)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(["bash", "-c", command], stdout=subprocess.DEVNULL)
    took = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    reap()
    if done.returncode != 0:
        sys.exit(f"bench: failed: {command}")
    # The processor time of the run's own processes, before the detached
    # release of the old file's pages is reaped: on a shared machine it
    # wanders far less than the wall time.
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return took, cpu


def rows_for(folder, with_sync):
    out = f"{folder}/out.csv"
    q = shlex.quote
    run = "-f esc -l crlf -y --quiet"
    rows = [("cp, replacing an existing file", f"cp {q(src)} {q(out)}")]
    if with_sync:
        rows.append(("cp, then sync of the file", f"cp {q(src)} {q(out)} && sync {q(out)}"))
    rows.append(("vorbel-cli plain, replacing an existing CSV",
                 f"{q(cli)} {run} {q(src)} {q(out)}"))
    if baseline:
        rows.append(("baseline plain, replacing an existing CSV",
                     f"{q(baseline)} {run} {q(src)} {q(out)}"))
    return out, rows


def table(title, folder, with_sync):
    out, rows = rows_for(folder, with_sync)
    times = {label: [] for label, _ in rows}
    cpus = {label: [] for label, _ in rows}
    for round_ in range(rounds):
        log(f"{title}: round {round_ + 1} of {rounds}")
        for label, command in rows:
            took, cpu = timed(command, out)
            times[label].append(took)
            cpus[label].append(cpu)
    if os.path.lexists(out):
        os.remove(out)
    cp = statistics.median(times[rows[0][0]])
    print(f"## {title}")
    print()
    print("| row | median s | × cp replacing | min s | max s | processor s |")
    print("|---|---:|---:|---:|---:|---:|")
    for label, _ in rows:
        t = times[label]
        print(f"| {label} | {statistics.median(t):.3f} | {statistics.median(t) / cp:.2f} | "
              f"{min(t):.3f} | {max(t):.3f} | {statistics.median(cpus[label]):.3f} |")
    print()
    return times, cpus


cpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
model = next((line.split(":", 1)[1].strip() for line in cpu.splitlines()
              if line.startswith("Model name")), "?")
print(f"# Replacing an existing CSV: {mib} MiB, {rounds} rounds")
print()
print(f"{model}, {os.cpu_count()} cores, shared with other work. The source is page-cached; each")
print("run replaces a file as big as the source, put in place untimed before it, after an")
print("untimed `sync`.")
print()
shm = table("On a tmpfs (/dev/shm)", tmpfs, False)
real = table("On a real disk (ext4)", disk, True)
ours = "vorbel-cli plain, replacing an existing CSV"


def ratio(table_, over, which=0):
    """The median over the rounds of one row's time against another's in the
    same round, so that a slow round slows both."""
    times = table_[which]
    return statistics.median(a / b for a, b in zip(times[ours], times[over]))


if baseline:
    base = "baseline plain, replacing an existing CSV"
    print(f"- tmpfs: vorbel-cli takes {ratio(shm, base):.3f} × the baseline's time, "
          f"{ratio(shm, base, 1):.3f} × its processor time (medians of the rounds' ratios).")
    print(f"- disk: vorbel-cli takes {ratio(real, base):.3f} × the baseline's time, "
          f"{ratio(real, base, 1):.3f} × its processor time (the baseline does not flush).")
print(f"- disk: vorbel-cli takes {ratio(real, 'cp, then sync of the file'):.2f} × cp followed "
      f"by sync of the file, {ratio(real, 'cp, replacing an existing file'):.2f} × cp alone.")
