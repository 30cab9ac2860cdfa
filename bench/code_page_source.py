#!/usr/bin/env python3
"""Writes a Windows-1252 source of MIB mebibytes for the code page row:
names, cities and notes of Western Europe (7 % of the bytes above 127),
tab-separated with LF line ends ("tsv") or with ESC after every field and
CR LF after the last one's ESC ("esc-crlf", bench/run's layout). The seed
is fixed, so the bytes are the same on every machine.

Usage: code_page_source.py LAYOUT MIB FILE
"""
import random
import sys

FIRST = ["Jürgen", "Müller", "Zoë", "François", "José", "Søren", "Ångström", "Björn", "Chloé",
         "Renée", "Noël", "Thomas", "Anna", "Peter", "Maria", "Élodie", "Jörg", "Ingrid", "Paul",
         "Grâce"]
LAST = ["Schäfer", "Weiß", "Böhm", "Gärtner", "Dubois", "Núñez", "Ødegård", "Lefèvre", "Smith",
        "Meyer", "Fischer", "Große", "Brenner", "Krüger", "García", "Hoffmann"]
CITY = ["München", "Köln", "Düsseldorf", "Zürich", "Genève", "Málaga", "Lódz", "Berlin", "Hamburg",
        "Orléans", "São Paulo", "Montréal", "Göteborg", "Århus", "Wien"]
NOTE = ["ja", "nein", "peut-être", "sí"]


def main():
    layout, mib, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rng = random.Random(27)
    field, line = ("\t", "\n") if layout == "tsv" else ("\x1b", "\x1b\r\n")
    rows = []
    for i in range(20000):
        cells = [str(i), f"{rng.choice(FIRST)} {rng.choice(LAST)}", rng.choice(CITY),
                 f"{rng.randint(1, 99999)},{rng.randint(0, 99):02d}", rng.choice(NOTE)]
        rows.append(field.join(cells) + line)
    block = "".join(rows).encode("cp1252")
    left = mib << 20
    with open(path, "wb") as out:
        while left > 0:
            out.write(block[:left])
            left -= min(left, len(block))


if __name__ == "__main__":
    main()
