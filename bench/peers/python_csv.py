"""The nearest a user gets with Python's csv module: ESC-separated fields,
ESC CR LF at the end of a line, written as CSV."""
import csv
import sys


def main(source, destination):
    with open(source, encoding="latin-1", newline="\r\n") as inp, open(
        destination, "w", encoding="latin-1", newline=""
    ) as out:
        writer = csv.writer(out, lineterminator="\r\n")
        for line in inp:
            fields = line[:-2].split("\x1b")
            writer.writerow(fields[:-1])


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
