#!/usr/bin/env python3
"""The measurements and the report of bench/run, which sets the environment."""
import ctypes
import json
import os
import shlex
import statistics
import subprocess
import sys
import time

import exports

env = os.environ
cli = env["VORBEL_CLI"]
tmp = env["VORBEL_TMP"]
rounds = int(env["VORBEL_ROUNDS"])
peer_runs = int(env["VORBEL_PEER_RUNS"])
mib = env["VORBEL_MIB"]
baseline = env.get("VORBEL_BASELINE", "")
src = f"{tmp}/source.txt"
out = f"{tmp}/out.csv"
size = os.path.getsize(src)
here = os.path.dirname(os.path.abspath(__file__))


def log(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


# The processes a run leaves behind (vorbel-cli gives back a replaced
# file's pages in a detached grandchild) become this one's children, so
# that each run can be waited for to the end, untimed, and none of them
# competes with the next run.
PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def reap():
    while True:
        try:
            os.waitpid(-1, 0)
        except ChildProcessError:
            return


class Replacing(str):
    """A command that replaces an existing CSV: before it, untimed, the old
    one is put in place, a copy of the source, about as big as the CSV."""


def timed(command, cpus=None, capture=False, output=out):
    """Wall seconds and the output of one run of a command that writes a
    fresh file: `output` is deleted before it, untimed (None keeps it), and
    every process it leaves behind is waited for, untimed."""
    if output is not None and os.path.lexists(output):
        os.remove(output)
    if isinstance(command, Replacing):
        subprocess.run(["cp", src, out], check=True)
    args = ["bash", "-c", command]
    if cpus:
        args = ["taskset", "-c", cpus] + args
    start = time.perf_counter()
    done = subprocess.run(args, stdout=subprocess.PIPE if capture else subprocess.DEVNULL)
    took = time.perf_counter() - start
    reap()
    if done.returncode != 0:
        sys.exit(f"bench: failed: {command}")
    return took, done.stdout.decode() if capture else ""


def warm_up(command, cpus, output):
    """One untimed run writing a fresh `output`: its exit status, peak RSS in
    KiB and the last line it wrote to standard error."""
    if os.path.lexists(output):
        os.remove(output)
    report = f"{tmp}/rss"
    args = ["/usr/bin/time", "-f", "%M", "-o", report, "bash", "-c", command]
    if cpus:
        args = ["taskset", "-c", cpus] + args
    done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    reap()
    with open(report) as text:
        peak = int(text.read().split()[-1])
    said = done.stderr.decode(errors="replace").strip().splitlines()
    return done.returncode, peak, said[-1] if said else ""


def peak_rss(command):
    """Peak RSS in KiB of one run, as /usr/bin/time sees it (a child of
    Python would count Python's own pages from before its exec)."""
    report = f"{tmp}/rss"
    timed(f"/usr/bin/time -f %M -o {report} bash -c {shlex.quote(command)}")
    with open(report) as text:
        return int(text.read().split()[-1])


def cli_rows(program, label, source=src):
    run = f"{program} -f esc -l crlf -y --quiet"
    return [
        (f"{label} plain", f"{run} {source} {out}"),
        (f"{label} forced quoting (-q)", f"{run} -q {source} {out}"),
        (f"{label} column and line removal (-c 3 -r 5..9)", f"{run} -c 3 -r 5..9 {source} {out}"),
        (f"{label} a line counted from the bottom (-r -1)", f"{run} -r -1 {source} {out}"),
        (f"{label} separated fields (-s)", f"{run} -s {source} {out}"),
    ]


rows = [("cp", f"cp {src} {out}")] + cli_rows(cli, "vorbel-cli")
if baseline:
    rows += cli_rows(baseline, "baseline")

# The same text as a spreadsheet's Unicode text: UTF-16LE with its mark,
# twice the bytes, against a copy of that file.
src16 = f"{tmp}/source-utf16.txt"
with open(src, "rb") as plain, open(src16, "wb") as wide:
    wide.write(b"\xff\xfe")
    while chunk := plain.read(1 << 24):
        wide.write(chunk.decode("latin-1").encode("utf-16-le"))
plain_run = f"{cli} -f esc -l crlf -y --quiet"
TEXT_ROWS = {
    # --encoding bytes: the source holds bytes that are no UTF-8, as the mark would claim.
    "bom": ("vorbel-cli the UTF-8 mark (--bom)", f"{plain_run} --bom --encoding bytes {src} {out}"),
    "semicolon": ("vorbel-cli semicolons (--out-field-delimiter semicolon)",
                  f"{plain_run} --out-field-delimiter semicolon {src} {out}"),
    "cp16": ("cp of the UTF-16LE source", f"cp {src16} {out}"),
    "utf16": ("vorbel-cli the UTF-16LE source", f"{plain_run} {src16} {out}"),
}
rows += list(TEXT_ROWS.values())
# Every row above writes a fresh file. Replacing an existing CSV frees the
# old one's pages: cp pays for that inside its time, vorbel-cli in a
# detached process after its end, which timed() waits for untimed.
REPLACING_ROWS = [
    ("cp, replacing an existing file", Replacing(f"cp {src} {out}")),
    ("vorbel-cli plain, replacing an existing CSV", Replacing(f"{plain_run} {src} {out}")),
]
rows += REPLACING_ROWS
targets = {1: 1.10, 2: 1.25, 3: 1.20}


def side_by_side(cpus):
    """Rounds of every row once; the first round warms up and is dropped."""
    times = [[] for _ in rows]
    for r in range(rounds + 1):
        for i, (_, command) in enumerate(rows):
            took = timed(command, cpus)[0]
            if r > 0:
                times[i].append(took)
    rss = [peak_rss(command if not cpus else f"taskset -c {cpus} {command}")
           for _, command in rows]
    return times, rss


def table(times, rss, before=None):
    cp = times[0]
    ratio = [statistics.median(t / c for t, c in zip(row, cp)) for row in times]
    print("| run | time (s) | MB/s | × cp | target | peak RSS (MiB) |")
    print("|---|---|---|---|---|---|")
    for i, (name, _) in enumerate(rows):
        t = statistics.median(times[i])
        goal = ""
        if before is not None and 1 <= i <= 4:
            goal = f"≤ {before[i]:.2f} (one thread)"
        elif before is None and i in targets:
            goal = f"≤ {targets[i]:.2f}: {'met' if ratio[i] <= targets[i] else 'missed'}"
        print(f"| {name} | {t:.3f} | {size / t / 1e6:.0f} | {ratio[i]:.2f} | {goal} | {rss[i] / 1024:.1f} |")
    added = statistics.median((n - p) / c for n, p, c in zip(times[4], times[1], cp))
    print()
    verdict = "met" if added <= 0.15 else "missed"
    print(f"- the count for -r -1 adds {added:.2f} × cp to the plain run (target ≤ 0.15: {verdict})")
    apart = statistics.median(s / p for s, p in zip(times[5], times[1]))
    verdict = "met" if apart <= 1.10 else "missed"
    print(f"- separated fields take {apart:.2f} × the plain run (target ≤ 1.10: {verdict})")
    at = {key: rows.index(row) for key, row in TEXT_ROWS.items()}
    for key, what in (("bom", "the UTF-8 mark"), ("semicolon", "semicolons between the fields")):
        near = statistics.median(t / p for t, p in zip(times[at[key]], times[1]))
        verdict = "met" if near <= 1.03 else "missed"
        print(f"- {what}: {near:.3f} × the plain run (target ≤ 1.03: {verdict})")
    wide = statistics.median(t / c for t, c in zip(times[at["utf16"]], times[at["cp16"]]))
    verdict = "met" if wide <= 1.30 else "missed"
    print(f"- the UTF-16LE source takes {wide:.2f} × cp of that file (target ≤ 1.30: {verdict})")
    cp_old, plain_old = (rows.index(row) for row in REPLACING_ROWS)
    over = statistics.median(t / c for t, c in zip(times[plain_old], times[cp_old]))
    print(f"- replacing an existing CSV: vorbel-cli plain takes {over:.2f} × cp replacing a file "
          f"(its old pages freed after its end, outside its time; cp frees them inside)")
    return ratio


cpu = ""
with open("/proc/cpuinfo") as info:
    for line in info:
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
cores = os.cpu_count()

log("side by side with cp")
wide = side_by_side(None)
log("side by side with cp on two cores")
narrow = side_by_side("0,1")

# Quoted fields: the quoted layout's source beside the plain one, rounds of
# their own. The plain source holds a few fields that begin with a quote,
# which --quoted then reads as quoted fields; their notice goes nowhere.
qsrc = f"{tmp}/source-quoted.txt"
quoted_rows = [
    ("cp, plain source", f"cp {src} {out}"),
    ("cp, quoted source", f"cp {qsrc} {out}"),
    ("vorbel-cli plain", f"{cli} -f esc -l crlf -y --quiet {src} {out}"),
    ("vorbel-cli --quoted, plain source", f"{cli} -Q -f esc -l crlf -y --quiet {src} {out} 2>/dev/null"),
    ("vorbel-cli --quoted, quoted source", f"{cli} -Q -f esc -l crlf -y --quiet {qsrc} {out}"),
    ("vorbel-cli --quoted -r -1, quoted source",
     f"{cli} -Q -r -1 -f esc -l crlf -y --quiet {qsrc} {out}"),
]
log("quoted fields")
quoted_times = [[] for _ in quoted_rows]
for r in range(rounds + 1):
    for i, (_, command) in enumerate(quoted_rows):
        took = timed(command)[0]
        if r > 0:
            quoted_times[i].append(took)

log("exports beside their peers")
export_sizes = [int(m) for m in env.get("VORBEL_EXPORT_MIB", "256 1024").split()]
export_results = exports.measure(timed, warm_up, cli, tmp, env["VORBEL_SOURCE_TOOL"],
                                 export_sizes, rounds, min(export_sizes), here)
log("instructions")
counter, counted = exports.count_rows(cli, tmp, env["VORBEL_SOURCE_TOOL"])

log("peers")
peers = [
    ("Miller (mlr) nidx to CSV",
     f"mlr --inidx --ifs $'\\x1b' --irs $'\\x1b\\r\\n' --ocsv --headerless-csv-output cat {src} > {out}"),
    ("gawk separator swap",
     f"LC_ALL=C gawk -v RS=$'\\x1b\\r\\n' -v FS=$'\\x1b' -v OFS=, -v ORS=$'\\r\\n' '{{$1=$1; print}}' {src} > {out}"),
    ("Python csv module", f"python3 {here}/peers/python_csv.py {src} {out}"),
]
peer_rows = []
for name, command in peers:
    if name.startswith("Miller") and subprocess.run(["bash", "-c", "command -v mlr"],
                                                    stdout=subprocess.DEVNULL).returncode != 0:
        continue
    runs = [timed(command)[0] for _ in range(peer_runs)]
    peer_rows.append((name, statistics.median(runs), peak_rss(command)))

log("memory")
small = f"{tmp}/source-64.txt"
rss_small = peak_rss(f"{cli} -f esc -l crlf -y --quiet {small} {out}")
rss_small_count = peak_rss(f"{cli} -f esc -l crlf -r -1 -y --quiet {small} {out}")
rss_big = None
if env.get("VORBEL_BIG"):
    rss_big = peak_rss(f"{cli} -f esc -l crlf -y --quiet {env['VORBEL_BIG']} /dev/null")
    rss_big_count = peak_rss(f"{cli} -f esc -l crlf -r -1 -y --quiet {env['VORBEL_BIG']} /dev/null")

window_rows = None
if env.get("VORBEL_GUI") == "ON":
    log("the window against vorbel-cli")
    window = env["VORBEL_WINDOW"]
    wsrc = f"{tmp}/source-window.txt"
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    cli_times, whole, convert = [], [], []
    for r in range(rounds + 1):
        t_cli = timed(f"{cli} -f esc -l crlf -y --quiet {wsrc} {tmp}/cli.csv")[0]
        # List indexes: field delimiter 5 is ESC, line delimiter 1 is CR LF.
        t_window, text = timed(f"{window} 5 1 {wsrc} {tmp}/window.csv 2>/dev/null", capture=True)
        if r > 0:
            cli_times.append(t_cli)
            whole.append(t_window)
            convert.append(float(text.split()[1]))
    same = subprocess.run(["cmp", "-s", f"{tmp}/cli.csv", f"{tmp}/window.csv"]).returncode == 0
    window_rows = (cli_times, whole, convert, same)

print(f"# vorbel-cli side by side with cp, {mib} MiB")
print()
print(f"{cpu}, {cores} cores, shared with other work; source page-cached, output to tmpfs, each")
print("run writing a fresh file (the old one deleted untimed before it; the replacing rows apart),")
print("and whatever a run leaves behind (vorbel-cli frees a replaced file's pages in a detached")
print("process) waited for, untimed, before the next one.")
print("Layout: ESC after every field, CR LF after the last field's ESC. Each round runs every")
print(f"row once; {rounds} rounds after one to warm up. Time: the median of the rounds; × cp: the")
print("median of each round's time over the same round's cp.")
print()
print("## All cores")
print()
ratio_wide = table(*wide)
print()
print("## Quoted fields")
print()
print("A second source of the same size, one field in ten in double quotes (a third of them")
print("holding ESC, a doubled quote or CR LF), read with --quoted; rounds as above, all cores.")
print()
print("| run | time (s) | × cp of its source | × plain |")
print("|---|---|---|---|")
q_cp = [quoted_times[0], quoted_times[1], quoted_times[0], quoted_times[0], quoted_times[1],
        quoted_times[1]]
for i, (name, _) in enumerate(quoted_rows):
    t = statistics.median(quoted_times[i])
    over_cp = statistics.median(a / c for a, c in zip(quoted_times[i], q_cp[i]))
    over_plain = statistics.median(a / p for a, p in zip(quoted_times[i], quoted_times[2]))
    print(f"| {name} | {t:.3f} | {over_cp:.2f} | {over_plain:.2f} |")
q_ratio = statistics.median(a / c for a, c in zip(quoted_times[4], quoted_times[1]))
p_ratio = statistics.median(a / p for a, p in zip(quoted_times[3], quoted_times[2]))
print()
print(f"- --quoted on the quoted source: {q_ratio:.2f} × cp (target ≤ 1.30: "
      f"{'met' if q_ratio <= 1.30 else 'missed'})")
print(f"- --quoted on the plain source: {p_ratio:.2f} × plain (target ≤ 1.10: "
      f"{'met' if p_ratio <= 1.10 else 'missed'})")
print()
print("## Two cores (taskset -c 0,1)")
print()
print("The target here: no slower than the one-thread pass was (see the baseline rows, when given).")
print()
before = None
if baseline:
    before = {i: 0 for i in range(1, 5)}
    cp = narrow[0][0]
    for i in range(1, 5):
        before[i] = statistics.median(t / c for t, c in zip(narrow[0][i + 4], cp))
table(*narrow, before)
print()
print("## Peers")
print()
print(f"Median of {peer_runs} runs each, on all cores; × cp against the table's cp.")
print()
print("| tool | time (s) | MB/s | × cp | peak RSS (MiB) |")
print("|---|---|---|---|---|")
cp_wide = statistics.median(wide[0][0])
for name, t, peak in peer_rows:
    print(f"| {name} | {t:.3f} | {size / t / 1e6:.0f} | {t / cp_wide:.2f} | {peak / 1024:.1f} |")
print()
exports.report(export_results, rounds)
print()
exports.report_counts(counter, counted)
print()
print("## Memory")
print()
print(f"- peak RSS of vorbel-cli plain: {rss_small / 1024:.1f} MiB at 64 MiB, "
      f"{wide[1][1] / 1024:.1f} MiB at {mib} MiB" +
      (f", {rss_big / 1024:.1f} MiB at {env['VORBEL_BIG_MIB']} MiB (to /dev/null)" if rss_big else ""))
print(f"- with -r -1: {rss_small_count / 1024:.1f} MiB at 64 MiB, {wide[1][4] / 1024:.1f} MiB at {mib} MiB" +
      (f", {rss_big_count / 1024:.1f} MiB at {env['VORBEL_BIG_MIB']} MiB" if rss_big else ""))
if window_rows:
    cli_times, whole, convert, same = window_rows
    w_ratio = statistics.median(w / c for w, c in zip(whole, cli_times))
    c_ratio = statistics.median(w / c for w, c in zip(convert, cli_times))
    print()
    print(f"## The window against vorbel-cli, {env['VORBEL_WINDOW_MIB']} MiB")
    print()
    print("The window on Qt's offscreen platform, its choices preset, Convert pressed once; rounds")
    print("as above, all cores. Convert alone: the command's own seconds, without the program's start.")
    print()
    print("| run | time (s) | × vorbel-cli |")
    print("|---|---|---|")
    print(f"| vorbel-cli | {statistics.median(cli_times):.3f} | 1.00 |")
    print(f"| the window, whole program | {statistics.median(whole):.3f} | {w_ratio:.2f} |")
    print(f"| the window, Convert alone | {statistics.median(convert):.3f} | {c_ratio:.2f} |")
    print()
    print(f"- target ≤ 1.20 × vorbel-cli for Convert: {'met' if c_ratio <= 1.2 else 'missed'}; "
          f"outputs {'identical' if same else 'DIFFERENT'}")
print()
print("## The scanner in memory")
print()
print("`vorbel-scanner-bench`: 32 MiB of each layout, no file system; median of 5, MB/s of source.")
print()
scanner = json.load(open(f"{tmp}/scanner.json"))["benchmarks"]
speed = {b["run_name"]: b["bytes_per_second"] / 1e6 for b in scanner
         if b.get("aggregate_name") == "median"}
layouts = ["esc-crlf", "crlf-ff", "crlf-none", "esc-crlf-quoted", "csv-quoted", "csv-short", "tsv"]
print("| pass | kernel | " + " | ".join(layouts) + " |")
print("|---|---|" + "---|" * len(layouts))
print("| reference | scalar | " +
      " | ".join(f"{speed.get('reference/' + l, 0):.0f}" for l in layouts) + " |")
for pass_ in ["convert", "convert-quoted", "convert-removal", "count"]:
    for kernel in ["scalar", "sse2", "avx2"]:
        cells = [speed.get(f"{pass_}/{l}/{kernel}") for l in layouts]
        if all(c is None for c in cells):
            continue
        print(f"| {pass_} | {kernel} | " +
              " | ".join("-" if c is None else f"{c:.0f}" for c in cells) + " |")
