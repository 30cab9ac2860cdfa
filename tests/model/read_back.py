"""vorbel-cli's CSV read back by Python's csv module, with each field
delimiter the CSV may have, and a spreadsheet's UTF-16 text made with iconv.

Usage: read_back.py VORBEL_CLI
"""

import csv
import io
import os
import subprocess
import sys
import tempfile

ROWS = [
    ["Name", "City", "Note"],
    ["Jos\u00e9", "M\u00fcnchen", 'say "hi"'],
    ["a,b", "c;d", "e\tf"],
    ["two\rlines", "x", ""],
    [""],
    ["\U0001F600", "", "z"],
]


def convert(cli, source, args):
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.txt"), os.path.join(tmp, "out.csv")
        with open(src, "wb") as out:
            out.write(source)
        done = subprocess.run([cli, "-y", *args, src, dst], capture_output=True,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            sys.exit(f"read_back: {args} exit {done.returncode}: {done.stderr!r}")
        with open(dst, "rb") as written:
            return written.read()


def expect(name, got, want):
    if got != want:
        sys.exit(f"read_back: {name}: got {got!r}, want {want!r}")


def main():
    cli = sys.argv[1]
    # Fields ended by US (31), lines by LF; the CSV with each delimiter and line end.
    source = "".join("".join(f + "\x1f" for f in row) + "\n" for row in ROWS).encode()
    for word, comma in (("comma", ","), ("semicolon", ";"), ("tab", "\t")):
        for end in ("crlf", "lf", "cr"):
            data = convert(cli, source, ["-f", "31", "-l", "lf", "-o", end,
                                         "--out-field-delimiter", word])
            rows = list(csv.reader(io.StringIO(data.decode(), newline=""), delimiter=comma))
            expect(f"{word} {end}", rows, ROWS)

    # A spreadsheet's Unicode text: UTF-16LE with its mark, tabs between the
    # fields, CR LF at the line ends.
    sheet = [["Name", "City"], ["Jos\u00e9", "M\u00fcnchen"], ["\U0001F600", "Z"]]
    text = "".join("\t".join(row) + "\r\n" for row in sheet)
    wide = subprocess.run(["iconv", "-f", "UTF-8", "-t", "UTF-16LE"], input=text.encode(),
                          capture_output=True, check=True).stdout
    data = convert(cli, b"\xff\xfe" + wide, ["-s", "-f", "tab", "-l", "crlf",
                                              "--out-field-delimiter", "semicolon"])
    expect("UTF-16 mark", data[:3], b"\xef\xbb\xbf")
    rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline=""), delimiter=";"))
    expect("UTF-16 rows", rows, sheet)
    print("read_back: all read back")


if __name__ == "__main__":
    main()
