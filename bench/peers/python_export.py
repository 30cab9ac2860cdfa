"""Python's csv module on an export, as a user would write it: the reader
in the export's dialect, the writer's defaults but for the line end.
Usage: python_export.py csv|tsv|utf16 SOURCE DEST (csv: semicolons and
quoted fields; tsv: tabs; utf16: the TSV as UTF-16 with its mark)."""
import csv
import sys


def main(dialect, source, destination):
    encoding = "utf-16" if dialect == "utf16" else "utf-8"
    options = {"delimiter": ";"} if dialect == "csv" else {"delimiter": "\t", "quoting": csv.QUOTE_NONE}
    with open(source, encoding=encoding, newline="") as inp, open(
        destination, "w", encoding="utf-8", newline=""
    ) as out:
        csv.writer(out, lineterminator="\n").writerows(csv.reader(inp, **options))


if __name__ == "__main__":
    main(*sys.argv[1:4])
