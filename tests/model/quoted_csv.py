"""Random tables written by Python's csv module, read by vorbel-cli --quoted -s.

Usage: quoted_csv.py VORBEL_CLI [RUNS] [SEED]
Each run writes a few dozen random tables with one csv.writer (a random
field delimiter among the codes vorbel-cli takes, a random quoting mode and
line terminator) into one source, converts it (to a CSV of a random field
delimiter of the three it writes), and reads the CSV back with csv.reader:
it must be the same table. Prints "N tables in M runs" and exits
non-zero on the first difference, after printing how to replay it.
"""

import csv
import io
import os
import random
import subprocess
import sys
import tempfile

# The line delimiters -l takes, by the terminator Python writes for them.
TERMINATORS = {"\r\n": "crlf", "\n": "lf", "\r": "cr", "\x0c": "12", "\x1e": "30", "\x0b": "11"}
QUOTING = [csv.QUOTE_MINIMAL, csv.QUOTE_ALL, csv.QUOTE_NONNUMERIC]
OUT_DELIMITERS = {"comma": ",", "semicolon": ";", "tab": "\t"}


def random_delimiter(rng, terminator):
    listed = [9, 11, 27, 3, 59, 44, 124]
    while True:
        code = rng.choice(listed) if rng.random() < 0.7 else rng.randint(1, 255)
        if code not in (10, 13, 34) and chr(code) not in terminator:
            return chr(code)


def random_field(rng, delimiter, terminator):
    specials = [delimiter, '"', '""', "\r\n", "\r", "\n", ",", terminator, "\xe9", " "]
    parts = []
    for _ in range(rng.choice([0, 1, 1, 2, 3, 6])):
        parts.append(rng.choice(specials) if rng.random() < 0.4 else rng.choice(["a", "bc", "12"]))
    return "".join(parts)


def random_table(rng, delimiter, terminator):
    rows = []
    width = rng.randint(1, 5)
    for _ in range(rng.randint(1, 6)):
        rows.append([random_field(rng, delimiter, terminator) for _ in range(width)])
    return rows


def main():
    cli = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    tables = 0
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.txt")
        for run in range(runs):
            terminator = rng.choice(list(TERMINATORS))
            delimiter = random_delimiter(rng, terminator)
            quoting = rng.choice(QUOTING)
            out_word = rng.choice(["comma", "comma", "semicolon", "tab"])
            text = io.StringIO(newline="")
            writer = csv.writer(text, delimiter=delimiter, lineterminator=terminator, quoting=quoting)
            want = []
            for _ in range(rng.randint(10, 40)):
                table = random_table(rng, delimiter, terminator)
                writer.writerows(table)
                want.extend(table)
                tables += 1
            data = text.getvalue().encode("latin-1")
            with open(source, "wb") as out:
                out.write(data)
            args = [cli, "--quiet", "-Q", "-s", "-f", str(ord(delimiter)), "-l",
                    TERMINATORS[terminator], "--out-field-delimiter", out_word, source, "-"]
            done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
            got = list(csv.reader(io.StringIO(done.stdout.decode("latin-1"), newline=""),
                                  delimiter=OUT_DELIMITERS[out_word]))
            if done.returncode != 0 or got != want:
                print(f"run {run} (seed {seed}) differs: {' '.join(args[:-2])}")
                print(f"source {data[:600]!r}")
                print(f"stderr {done.stderr[:300]!r}")
                for i, (a, b) in enumerate(zip(want, got)):
                    if a != b:
                        print(f"row {i}: want {a!r} got {b!r}")
                        break
                else:
                    print(f"rows: want {len(want)} got {len(got)}")
                return 1
    print(f"{tables} tables in {runs} runs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
