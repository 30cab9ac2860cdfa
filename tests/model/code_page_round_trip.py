"""A table with accented names written by iconv in each code page, converted
by vorbel-cli with that page as --encoding, and read back by Python's csv
module as UTF-8: the same table, behind the UTF-8 mark.

Usage: code_page_round_trip.py VORBEL_CLI
"""

import csv
import io
import os
import subprocess
import sys
import tempfile

# The --encoding name (an alias for some), iconv's name, and rows of names
# that page can hold.
PAGES = [
    ("windows-1252", "CP1252", [["M\u00fcller", "Zo\u00eb", "Fran\u00e7ois"],
                                ["Stra\u00dfe", "\u20ac 1,50", "\u00d1and\u00fa"]]),
    ("cp1250", "CP1250", [["\u0141\u00f3d\u017a", "Krak\u00f3w", "Dvo\u0159\u00e1k"],
                          ["\u015awi\u0119ty", "\u017di\u017eka", "Sz\u0151ke"]]),
    ("Windows-1251", "CP1251", [["\u041c\u043e\u0441\u043a\u0432\u0430", "\u041f\u0451\u0442\u0440",
                                 "\u041a\u0438\u0457\u0432"],
                                ["\u0402\u043e\u0440\u0452\u0435", "\u2116 5", "\u0428\u0443\u043c"]]),
    ("latin1", "ISO-8859-1", [["M\u00fcller", "\u00c5ngstr\u00f6m", "\u00bd"],
                              ["Zo\u00eb", "\u00a7 4", "\u00ff"]]),
    ("iso-8859-15", "ISO-8859-15", [["\u20acuro", "\u0152uvre", "\u0160\u00e1rka"],
                                    ["\u017dofie", "M\u00fcller", "\u0178"]]),
    ("cp850", "IBM850", [["M\u00fcller", "\u00d1and\u00fa", "\u2554\u2550\u2557"],
                         ["\u00c7a", "\u00d8re", "\u2591\u00a4"]]),
    ("IBM437", "IBM437", [["M\u00fcller", "\u00df\u03b1\u03c3", "\u2591\u2592\u2593"],
                          ["\u00bd", "\u00e9t\u00e9", "\u221a\u03c0"]]),
]


def main():
    cli = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.txt"), os.path.join(tmp, "out.csv")
        for name, iconv_name, rows in PAGES:
            table = [["Name", "Note", "Other"]] + rows
            text = "".join(";".join(row) + "\r\n" for row in table)
            encoded = subprocess.run(["iconv", "-f", "UTF-8", "-t", iconv_name],
                                     input=text.encode("utf-8"), capture_output=True, check=True)
            with open(src, "wb") as out:
                out.write(encoded.stdout)
            done = subprocess.run([cli, "-y", "-s", "-f", "semicolon", "-l", "crlf", "--encoding",
                                   name, src, dst], capture_output=True, stdin=subprocess.DEVNULL)
            if done.returncode != 0:
                sys.exit(f"{name}: exit {done.returncode}: {done.stderr!r}")
            with open(dst, "rb") as written:
                csv_bytes = written.read()
            if not csv_bytes.startswith(b"\xef\xbb\xbf"):
                sys.exit(f"{name}: the CSV does not start with the UTF-8 mark")
            got = list(csv.reader(io.StringIO(csv_bytes.decode("utf-8-sig"), newline="")))
            if got != table:
                sys.exit(f"{name}: read back {got!r}, want {table!r}")
    print(f"{len(PAGES)} pages round trip")
    return 0


if __name__ == "__main__":
    sys.exit(main())
