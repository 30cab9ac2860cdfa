#!/usr/bin/env python3
"""CleverCSV and Python's csv.Sniffer on the files of the detection corpus,
beside VORBEL's proposals (written by vorbel-detection-bench), the tables
vorbel-cli converts with -f auto -l auto compared with Python's csv reading
of the true choices, and what detection adds to a run. Prints Markdown.

Usage: detection_peers.py PROPOSALS VORBEL_CLI TMP TITLE=MANIFEST ...
"""
import csv
import importlib.machinery
import io
import pathlib
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
gather = importlib.machinery.SourceFileLoader(
    "gather", str(HERE.parent / "corpus" / "gather")).load_module()

try:
    import clevercsv
except ImportError:  # the report says so
    clevercsv = None

LINE_BREAKS = ("-l lf", "-l crlf", "-l cr ", "-l lfcr")


def entries(manifest):
    for line in manifest.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            cells = line.split("\t")
            how = cells[3] if len(cells) > 3 else ""
            yield cells[0], cells[1], cells[2], how


def text_of(data):
    """The text a user's script would get: by a mark, else UTF-8, else Latin-1."""
    for mark, codec in ((b"\xef\xbb\xbf", "utf-8-sig"), (b"\xff\xfe", "utf-16"),
                        (b"\xfe\xff", "utf-16")):
        if data.startswith(mark):
            return data.decode(codec, "replace")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def true_text(path, how, truth):
    data = path.read_bytes()
    if "utf-16le" in truth or (how.startswith("UTF-16 le")):
        return data.decode("utf-16-le").lstrip("\ufeff")
    if "utf-16be" in truth or (how.startswith("UTF-16 be")):
        return data.decode("utf-16-be").lstrip("\ufeff")
    # A mark is no text of the first field.
    return data.decode("utf-8", "surrogateescape").lstrip("\ufeff")


def peer_right(truth, delimiter, quotechar):
    """A peer's dialect against the truth: no dialect for an aligned table;
    else the field delimiter, the quote where fields are quoted, and lines
    that end at line breaks, the only ones these readers know."""
    want = gather.dialect(truth)
    if want is None:
        return delimiter is None, False
    if delimiter is None:
        return False, False
    field_right = delimiter == want[0]
    lines_right = any(word in truth + " " for word in LINE_BREAKS)
    quote_right = quotechar == '"' if want[1] else True
    return field_right and lines_right and quote_right, field_right


def clever(text):
    if clevercsv is None:
        return None, None
    try:
        dialect = clevercsv.Detector().detect(text[:65536])
    except Exception:  # a peer that fails proposes nothing
        return None, None
    if dialect is None or not dialect.delimiter:
        return None, None
    return dialect.delimiter, dialect.quotechar


def sniffer(text):
    try:
        dialect = csv.Sniffer().sniff(text[:65536])
    except csv.Error:
        return None, None
    return dialect.delimiter, dialect.quotechar


def rows_of_csv(data):
    rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig", "surrogateescape"), newline="")))
    return [r for r in rows if r and r != [""]]


def true_rows(text, truth):
    rows = gather.read_true(text.encode("utf-8", "surrogateescape"), truth)
    return [r for r in rows if r and r != [""]]


def converted_alike(cli, path, text, truth, tmp):
    destination = tmp / (path.name + ".csv")
    destination.unlink(missing_ok=True)
    run = subprocess.run([cli, "-f", "auto", "-l", "auto", str(path), str(destination)],
                         capture_output=True, check=False)
    if run.returncode != 0 or not destination.exists():
        return False
    return rows_of_csv(destination.read_bytes()) == true_rows(text, truth)


def main(argv):
    proposals = {}
    for line in pathlib.Path(argv[1]).read_text(encoding="utf-8").splitlines():
        title, name, proposed, confidence, sure, right = line.split("\t")
        proposals[(title, name)] = (proposed, float(confidence), sure, right == "right")
    cli, tmp = argv[2], pathlib.Path(argv[3])
    tmp.mkdir(parents=True, exist_ok=True)
    print("\n## Beside the peers\n")
    print("The same files for CleverCSV " +
          (clevercsv.__version__ if clevercsv else "(not installed)") +
          " and Python's csv.Sniffer, each given the text as a user's script would read it "
          "(by its mark, else UTF-8, else Latin-1). Right: the field delimiter, the quote where "
          "fields are quoted, and lines that end where the truth's do (the peers know line "
          "breaks only); for a table lined up with blanks, no dialect. Field: the field "
          "delimiter alone, on the delimited files.\n")
    print("| corpus | kind | files | VORBEL right | VORBEL field | CleverCSV right | "
          "CleverCSV field | Sniffer right | Sniffer field |")
    print("|---|---|---|---|---|---|---|---|---|")
    converted = {}
    timing = []
    for arg in argv[4:]:
        title, manifest = arg.split("=", 1)
        manifest = pathlib.Path(manifest)
        tally = {}
        for name, truth, _, how in entries(manifest):
            path = manifest.parent / name
            kind = ("aligned" if truth == "none" else "UTF-16" if how.startswith("UTF-16")
                    else "control codes" if how.startswith("fields joined") else "delimited")
            proposed, _, _, vorbel_right = proposals[(title, name)]
            want = gather.dialect(truth)
            got = gather.dialect(proposed.split(" (")[0]) if proposed.startswith("-f ") else None
            vorbel_field = want is not None and got is not None and got[0] == want[0]
            text = text_of(path.read_bytes())
            started = time.perf_counter()
            clever_right, clever_field = peer_right(truth, *clever(text))
            timing.append(time.perf_counter() - started)
            sniff_right, sniff_field = peer_right(truth, *sniffer(text))
            row = tally.setdefault(kind, [0] * 7)
            for i, value in enumerate((1, vorbel_right, vorbel_field, clever_right, clever_field,
                                       sniff_right, sniff_field)):
                row[i] += int(bool(value))
            if want is not None:
                alike = converted_alike(cli, path, true_text(path, how, truth), truth, tmp)
                stats = converted.setdefault(title, [0, 0, []])
                stats[0] += 1
                stats[1] += int(alike)
                if not alike:
                    stats[2].append(name)
        total = [sum(r[i] for r in tally.values()) for i in range(7)]
        for kind, row in sorted(tally.items()) + [("all", total)]:
            n = row[0]
            delimited = n if kind != "aligned" else 0
            cells = [f"{row[1]} ({100 * row[1] / n:.0f} %)"]
            cells.append(f"{row[2]}" if delimited or kind == "all" else "")
            cells += [f"{row[3]} ({100 * row[3] / n:.0f} %)", f"{row[4]}" if kind != "aligned"
                      else "", f"{row[5]} ({100 * row[5] / n:.0f} %)",
                      f"{row[6]}" if kind != "aligned" else ""]
            print(f"| {title} | {kind} | {n} | " + " | ".join(cells) + " |")
    if timing:
        timing.sort()
        print(f"\nCleverCSV's time per file: median {1000 * timing[len(timing) // 2]:.1f} ms, "
              f"slowest {1000 * timing[-1]:.1f} ms.")
    print("\n## Converted with -f auto -l auto\n")
    print("Every delimited file of the corpora converted by vorbel-cli with -f auto -l auto, "
          "its CSV read back with Python's csv module and compared with Python's csv reading "
          "of the file under its true choices (blank lines aside). A refusal counts as a "
          "difference. Target: 95 %.\n")
    print("| corpus | tables | identical | share | differ |\n|---|---|---|---|---|")
    for title, (n, alike, differ) in converted.items():
        print(f"| {title} | {n} | {alike} | {100 * alike / n:.1f} % | {', '.join(differ)} |")
    real = pathlib.Path(argv[4].split("=", 1)[1]).parent
    cli_timing(cli, [(real / "UnicodeData.txt", "-f semicolon -l lf -s"),
                     (real / "framing.csv", "-f comma -l lf -s --quoted"),
                     (real / "zone1970.tab", "-f tab -l lf -s")], tmp)


def cli_timing(cli, files, tmp, rounds=15):
    """What detection adds to a run: vorbel-cli SOURCE DEST against the same
    run with the choices given, each the median of its rounds."""
    print("\n## What detection adds to a run\n")
    print(f"vorbel-cli SOURCE DEST (choices detected) against the same run with its choices "
          f"given, median of {rounds} rounds each, alternating. Target: under 10 ms.\n")
    print("| file | bytes | given | detected | added |\n|---|---|---|---|---|")
    for path, given in files:
        destination = tmp / "timing.csv"
        times = {"given": [], "detected": []}
        for _ in range(rounds):
            for mode, extra in (("given", given.split()), ("detected", [])):
                destination.unlink(missing_ok=True)
                started = time.perf_counter()
                subprocess.run([cli, *extra, str(path), str(destination)], capture_output=True,
                               check=False)
                times[mode].append(time.perf_counter() - started)
        med = {k: sorted(v)[len(v) // 2] * 1000 for k, v in times.items()}
        print(f"| {path.name} | {path.stat().st_size} | {med['given']:.1f} ms | "
              f"{med['detected']:.1f} ms | {med['detected'] - med['given']:.1f} ms |")


if __name__ == "__main__":
    main(sys.argv)
