"""The exports users convert most (a quoted CSV, a TSV, a UTF-16 text) with
vorbel-cli beside the tools they would pick for the job, and the
instruction counts of vorbel-cli's rows. Part of bench/tables.py's report."""
import codecs
import json
import os
import shutil
import statistics
import subprocess

# key, what it is, the layout of vorbel-bench-source, vorbel-cli's choices,
# the peers' dialect. Every tool writes LF line ends, so outputs compare.
EXPORTS = [
    ("csv", "quoted CSV: semicolons, CR LF, one field in ten quoted", "csv-quoted",
     "-Q -s -f semicolon -l crlf -o lf", "csv"),
    ("tsv", "TSV: tabs, LF", "tsv", "-s -f tab -l lf -o lf", "tsv"),
    ("utf16", "UTF-16 text: the TSV as UTF-16LE with its mark", "tsv", "-s -f tab -l lf -o lf",
     "utf16"),
]


def make_source(generator, layout, mib, path, wide):
    subprocess.run([generator, layout, str(mib), path], check=True)
    if wide:
        # Read in pieces, which may cut a character in two.
        decoder = codecs.getincrementaldecoder("utf-8")()
        with open(path, "rb") as narrow, open(path + ".16", "wb") as out:
            out.write(b"\xff\xfe")
            while chunk := narrow.read(1 << 24):
                out.write(decoder.decode(chunk).encode("utf-16-le"))
            out.write(decoder.decode(b"", final=True).encode("utf-16-le"))
        os.replace(path + ".16", path)


_loadable = {}


def loadable(module):
    """Why node cannot load an npm module from VORBEL_PEERS, or None."""
    if module not in _loadable:
        peers = os.environ.get("VORBEL_PEERS", "")
        script = (f"require('node:module').createRequire({json.dumps(peers + '/package.json')})"
                  f"({json.dumps(module)})")
        if not shutil.which("node"):
            _loadable[module] = "no node"
        elif subprocess.run(["node", "-e", script], capture_output=True).returncode != 0:
            _loadable[module] = f"the npm package {module} could not be installed or loaded"
        else:
            _loadable[module] = None
    return _loadable[module]


def peer_rows(key, dialect, source, out, threads, here, slow):
    """The peers of one export: (name, command, why it is left out or None)."""
    rows = []
    frame = f"VORBEL_PEERS={os.environ.get('VORBEL_PEERS', '')} node {here}/peers/dataframe.mjs"
    for tool, name, module in (("duckdb", "DuckDB", "@duckdb/node-api"),
                               ("polars", "Polars", "nodejs-polars")):
        rows.append((f"{name} ({threads} threads)",
                     f"{frame} {tool} {dialect} {source} {out} {threads}", loadable(module)))
    if slow:
        rows.append(("Python csv module", f"python3 {here}/peers/python_export.py {dialect} {source} {out}",
                     None))
        mlr = "mlr --icsv --ifs ';'" if key == "csv" else "mlr --itsv"
        mlr += " --ocsv --implicit-csv-header --headerless-csv-output cat"
        command = (f"iconv -f UTF-16 -t UTF-8 {source} | GOMAXPROCS={threads} {mlr} > {out}"
                   if key == "utf16" else f"GOMAXPROCS={threads} {mlr} {source} > {out}")
        rows.append(("Miller (mlr)", command, None if shutil.which("mlr") else "no mlr"))
    return rows


def same_csv(ours, theirs, skip_mark):
    args = ["cmp", "-s"] + (["-i", "3:0"] if skip_mark else []) + [ours, theirs]
    return subprocess.run(args).returncode == 0


def measure(timed, peak_rss, cli, tmp, generator, sizes, rounds, slow_size, here):
    """Per size and core set: every export's rows in interleaved rounds, the
    first a warm-up that also measures peak memory and compares outputs."""
    out = f"{tmp}/export-out.csv"
    ours = f"{tmp}/export-vorbel.csv"
    results = []
    for mib in sizes:
        for key, what, layout, choices, dialect in EXPORTS:
            source = f"{tmp}/export-{key}.txt"
            make_source(generator, layout, mib, source, key == "utf16")
            for cpus, threads in ((None, os.cpu_count()), ("0,1", 2)):
                rows = [("cp of the source", f"cp {source} {out}", None),
                        ("vorbel-cli", f"{cli} {choices} -y --quiet {source} {out}", None)]
                rows += peer_rows(key, dialect, source, out, threads, here,
                                  slow=mib == slow_size and cpus is None)
                runs = [r for r in rows if r[2] is None]
                times = {name: [] for name, _, _ in runs}
                memory, same, failed = {}, {}, {}
                for r in range(rounds + 1):
                    for name, command, _ in runs:
                        if name in failed:
                            continue
                        if r == 0:
                            code, peak, why = peak_rss(command, cpus, out)
                            if code != 0:
                                failed[name] = why or f"failed with status {code}"
                                continue
                            memory[name] = peak
                            if name == "vorbel-cli":
                                shutil.copyfile(out, ours)
                            elif name != "cp of the source":
                                same[name] = same_csv(ours, out, key == "utf16")
                        else:
                            times[name].append(timed(command, cpus, output=out)[0])
                if os.path.exists(ours):
                    os.remove(ours)
                results.append((mib, key, what, cpus, rows, times, memory, same, failed))
            os.remove(source)
    if os.path.exists(out):
        os.remove(out)
    return results


def report(results, rounds):
    print("## Exports beside the tools users pick")
    print()
    print(f"Each tool writes a fresh file (deleted untimed before each run); {rounds} rounds after a")
    print("warm-up that measures the peak memory and compares the CSV with vorbel-cli's (the UTF-8")
    print("mark vorbel-cli puts before a UTF-16 source's text set apart). × cp: the median of each")
    print("round's time over the same round's cp of the source. Two cores: `taskset -c 0,1`, the")
    print("peers told to use two threads. Python and Miller run once a round at the smaller size on")
    print("all cores only (a single thread each, and minutes at the larger size).")
    for mib, key, what, cpus, rows, times, memory, same, failed in results:
        print()
        print(f"### {what}, {mib} MiB, {'two cores' if cpus else 'all cores'}")
        print()
        print("| tool | time (s) | × cp | × vorbel-cli | peak RSS (MiB) | CSV as vorbel-cli's |")
        print("|---|---|---|---|---|---|")
        cp = times["cp of the source"]
        vorbel = times.get("vorbel-cli")
        for name, _, missing in rows:
            if missing or name in failed:
                print(f"| {name} | left out: {missing or failed[name]} | | | | |")
                continue
            t = times[name]
            over_cp = statistics.median(a / c for a, c in zip(t, cp))
            over_us = statistics.median(a / v for a, v in zip(t, vorbel))
            agree = "" if name not in same else ("same bytes" if same[name] else "differs")
            print(f"| {name} | {statistics.median(t):.3f} | {over_cp:.2f} | {over_us:.2f} | "
                  f"{memory[name] / 1024:.1f} | {agree} |")


def instruction_counter():
    """How instructions are counted here: perf where the processor's counter
    answers, else callgrind (slower, the same count); None without either."""
    if shutil.which("perf"):
        done = subprocess.run(["perf", "stat", "-x,", "-e", "instructions", "true"],
                              capture_output=True, text=True)
        if done.returncode == 0 and "not supported" not in done.stderr:
            return "perf"
    return "callgrind" if shutil.which("valgrind") else None


def instructions(counter, command, tmp):
    if counter == "perf":
        done = subprocess.run(["perf", "stat", "-x,", "-e", "instructions", "bash", "-c",
                               f"exec {command}"], capture_output=True, text=True, check=True)
        return int(done.stderr.strip().splitlines()[-1].split(",")[0])
    report = f"{tmp}/callgrind.out"
    subprocess.run(f"valgrind --tool=callgrind --callgrind-out-file={report} {command}",
                   shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as text:
        for line in text:
            if line.startswith(("summary:", "totals:")):
                os.remove(report)
                return int(line.split()[1])
    raise RuntimeError("callgrind wrote no total")


# label, layout, vorbel-cli's choices: the rows whose instructions are counted.
COUNTED = [
    ("ESC / CR LF plain", "esc-crlf", "-f esc -l crlf"),
    ("ESC / CR LF forced quoting (-q)", "esc-crlf", "-f esc -l crlf -q"),
    ("ESC / CR LF removal (-c 3 -r 5..9)", "esc-crlf", "-f esc -l crlf -c 3 -r 5..9"),
    ("ESC / CR LF a line from the bottom (-r -1)", "esc-crlf", "-f esc -l crlf -r -1"),
    ("ESC / CR LF separated (-s)", "esc-crlf", "-f esc -l crlf -s"),
    ("ESC / CR LF quoted fields (-Q)", "esc-crlf-quoted", "-Q -f esc -l crlf"),
    ("ESC / CR LF quoted fields, -r -1", "esc-crlf-quoted", "-Q -f esc -l crlf -r -1"),
    ("quoted CSV", "csv-quoted", "-Q -s -f semicolon -l crlf"),
    ("quoted CSV, -q", "csv-quoted", "-Q -s -f semicolon -l crlf -q"),
    ("quoted CSV, -r -1", "csv-quoted", "-Q -s -f semicolon -l crlf -r -1"),
    ("quoted CSV of short fields", "csv-short", "-Q -s -f semicolon -l crlf"),
    ("TSV", "tsv", "-s -f tab -l lf"),
    ("UTF-16 text (the TSV)", "utf16", "-s -f tab -l lf"),
]


def count_rows(cli, tmp, generator, mib=16):
    """Instructions per source byte of the whole process, per counted row."""
    counter = instruction_counter()
    if counter is None:
        return None, []
    out = f"{tmp}/counted.csv"
    sources = {}
    rows = []
    for label, layout, choices in COUNTED:
        if layout not in sources:
            sources[layout] = f"{tmp}/counted-{layout}.txt"
            if layout == "utf16":
                make_source(generator, "tsv", mib, sources[layout], True)
            else:
                make_source(generator, layout, mib, sources[layout], False)
        source = sources[layout]
        if os.path.exists(out):
            os.remove(out)
        total = instructions(counter, f"{cli} {choices} -y --quiet {source} {out}", tmp)
        rows.append((label, choices, total / os.path.getsize(source)))
    for path in list(sources.values()) + [out]:
        if os.path.exists(path):
            os.remove(path)
    return counter, rows


def report_counts(counter, rows, mib=16):
    print("## Instructions per source byte")
    print()
    if counter is None:
        print("Left out: neither perf's instruction counter nor valgrind is at hand.")
        return
    how = "perf stat" if counter == "perf" else "valgrind --tool=callgrind (perf's counter does not answer here)"
    print(f"The whole vorbel-cli process on a {mib} MiB source, fresh output, counted with {how}.")
    print()
    print("| row | choices | instructions per byte |")
    print("|---|---|---|")
    for label, choices, per_byte in rows:
        print(f"| {label} | `{choices}` | {per_byte:.2f} |")
