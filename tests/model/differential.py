"""Random differential runs of vorbel-cli against the model.

Usage: differential.py VORBEL_CLI [CASES] [SEED]
Prints "N passed, M failed" and exits non-zero on the first difference,
after printing the case so it can be replayed.
"""

import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

FIELD_PAIRS = [(13, 10), (10, 13), (13, 0), (10, 0), (11, 0), (27, 0), (3, 0)]
LINE_PAIRS = [(0, 0), (13, 10), (10, 13), (13, 0), (10, 0), (11, 0), (27, 0), (3, 0), (12, 0), (30, 0)]
TERMINATORS = {"crlf": b"\r\n", "lfcr": b"\n\r", "cr": b"\r", "lf": b"\n", "59": b";", "9": b"\t"}
COMMAS = {"comma": b",", "semicolon": b";", "tab": b"\t"}
# The notices that point at a better choice come from detection and from a
# look at the first part of the source, which the model leaves out.
HINTS = ("vorbel-cli: Is the source separated?", "vorbel-cli: Every line holds one field.",
         "vorbel-cli: --detect proposes:", "vorbel-cli: Fields are in double quotes;",
         "vorbel-cli: The source looks like UTF-16")


def code_word(pair):
    if pair == (0, 0):
        return "none"
    return str(pair[0]) if pair[1] == 0 else f"{pair[0]}+{pair[1]}"


def random_source(rng, f, l):
    specials = [c for c in (*f, *l) if c] + [34, 44, 0, 200, 255, 9, 59]
    alphabet = specials * 3 + list(b"abcxyz019 -")
    size = rng.choice([0, 1, 5, 50, 600, 1500, 4000])
    data = bytes(rng.choice(alphabet) for _ in range(size))
    if rng.random() < 0.03:
        data += b"q" * rng.choice([31999, 32000, 32001])
    return data


def as_utf16(rng, data, order):
    """The bytes as characters U+0000 to U+00FF in UTF-16, now and then with
    a character beyond the BMP, a lone surrogate or an odd last byte."""
    units = []
    for b in data:
        units.append(b)
        if rng.random() < 0.01:
            units += rng.choice([[0xD83D, 0xDE00], [0xD800], [0xDC00], [0x20AC]])
    raw = b"".join(u.to_bytes(2, order) for u in units)
    if rng.random() < 0.1:
        raw += b"x"
    return raw


def random_encoding(rng, data):
    """The source's bytes and the --encoding word they are read with."""
    pick = rng.random()
    if pick < 0.45:
        return data, "auto"
    if pick < 0.6:
        # Every name in any case: the page is the model's codec, not the
        # engine's table.
        word = rng.choice(list(model.CODE_PAGES) + ["utf-8"])
        alias = {"windows-1252": "CP1252", "iso-8859-1": "Latin1", "utf-8": "UTF8"}.get(word, word)
        return data, rng.choice([word, word.upper(), alias])
    if pick < 0.7:
        return b"\xef\xbb\xbf" + data, rng.choice(["auto", "bytes"])
    order = rng.choice(["little", "big"])
    word = "utf-16le" if order == "little" else "utf-16be"
    raw = as_utf16(rng, data, order)
    if rng.random() < 0.6:
        return (b"\xff\xfe" if order == "little" else b"\xfe\xff") + raw, rng.choice(["auto", word])
    return raw, word


def random_item(rng, line):
    n = lambda: str(rng.choice([-3, -2, -1, 0, 1, 2, 3, 4, 7, 2.5, 3.5]))
    kinds = ["one", "range", "junk"] + (["filter"] * 2 if line else [])
    kind = rng.choice(kinds)
    if kind == "one":
        return rng.choice(["", " "]) + n()
    if kind == "range":
        return n() + rng.choice(["..", " .. "]) + n()
    if kind == "filter":
        op = rng.choice(["=", "<", ">", "<=", ">=", "<>", "!", ""])
        return f"{rng.choice('Ff')}{rng.choice(['1', '2', '3', '0', ''])}{op}{rng.choice(['a', '', 'b', 'x', 'z'])}"
    return rng.choice(["x", "", "F1", "1x", "  "])


def random_text(rng, line):
    if rng.random() < 0.5:
        return ""
    return ",".join(random_item(rng, line) for _ in range(rng.randint(1, 3)))


def main():
    cli = sys.argv[1]
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    passed = 0
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.txt"), os.path.join(tmp, "out.csv")
        for index in range(cases):
            f = rng.choice(FIELD_PAIRS)
            l = rng.choice(LINE_PAIRS)
            if f == l:
                continue
            n = rng.choice([-1, 0, 1, 2, 3, 5])
            comma = rng.choice(["comma"] * 4 + ["semicolon", "tab"])
            term = rng.choice([t for t in TERMINATORS if COMMAS[comma] not in TERMINATORS[t]])
            bom = rng.random() < 0.1
            force = rng.random() < 0.3
            separated = l != (0, 0) and rng.random() < 0.3
            quoted = rng.random() < 0.3
            cols, lines = random_text(rng, False), random_text(rng, True)
            data, encoding = random_encoding(rng, random_source(rng, f, l))
            with open(src, "wb") as out:
                out.write(data)
            args = [cli, "-f", code_word(f), "-l", code_word(l), "-n", str(n), "-o", term, "-y",
                    "-c", cols, "-r", lines, "--encoding", encoding, "--out-field-delimiter", comma
                    ] + (["-q"] if force else []) + (["-s"] if separated else []) + (
                        ["--bom"] if bom else []) + (["-Q"] if quoted else []) + ["--", src, dst]
            proc = subprocess.run(args, capture_output=True, stdin=subprocess.DEVNULL)
            o = model.Options(f[0], f[1], l[0], l[1], n, TERMINATORS[term], force, separated,
                              COMMAS[comma], quoted)
            csv, fields, nlines, messages, outcome = model.run(data, o, cols, lines, encoding, bom)
            want_err = [f"vorbel-cli: {message}" for message in messages]
            if outcome == "Stopped":
                # A limit keeps the whole lines before it, under the name only
                # when there was no file of that name (there is none here).
                if nlines > 0:
                    line = re.search(r"Line (\d+) ", messages[-1]).group(1)
                    kept = f"{nlines:,} line{'' if nlines == 1 else 's'} before line {int(line):,}"
                    want_err.append(f"vorbel-cli: The CSV holds the {kept}.")
                else:
                    want_err.append("vorbel-cli: The destination was not created.")
            if outcome != "Aborted":
                want_err.append(f"Fields: {fields}  Lines: {nlines}")
            want_code = {"Completed": 0, "Stopped": 1, "Aborted": 2}[outcome]
            nothing = outcome == "Completed" and any("Nothing was converted." in m
                                                     for m in messages)
            if nothing:
                want_code = 4
            # A run that keeps nothing leaves no file: no field found, or no
            # whole line before it stopped.
            kept_nothing = outcome == "Aborted" or nothing or (outcome == "Stopped" and nlines == 0)
            if kept_nothing:
                csv = None
            got_csv = open(dst, "rb").read() if os.path.exists(dst) else None
            got_err = [line for line in proc.stderr.decode("latin-1").splitlines()
                       if not line.startswith(HINTS)]
            if (proc.returncode, got_err, got_csv) != (want_code, want_err, csv):
                print(f"case {index} differs: {args}")
                print(f"  source: {data[:200]!r}{'...' if len(data) > 200 else ''}")
                print(f"  exit {proc.returncode} want {want_code}")
                print(f"  stderr {got_err} want {want_err}")
                if got_csv != csv:
                    show = lambda b: "no file" if b is None else repr(b[:300])
                    print(f"  csv {show(got_csv)}\n  want {show(csv)}")
                print(f"{passed} passed, 1 failed")
                return 1
            passed += 1
            if os.path.exists(dst):
                os.remove(dst)
    print(f"{passed} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
