#!/usr/bin/env python3
"""Times cp of a Windows-1252 source beside vorbel-cli reading it as
windows-1252 and as bytes (auto), in rounds that run every row once, each
writing a fresh file (the old one deleted untimed); prints each row's
median time and the median of its rounds' times over the same round's cp.

Usage: code_page_rows.py VORBEL_CLI SOURCE OUTPUT ROUNDS LAYOUT...
  (LAYOUT: the reading options, such as -s -f tab -l lf)
"""
import os
import statistics
import subprocess
import sys
import time


def main():
    cli, source, output, rounds, layout = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5:]
    rows = {
        "cp": ["cp", source, output],
        "vorbel-cli --encoding windows-1252": [cli, "--quiet", "-y", *layout, "--encoding",
                                               "windows-1252", source, output],
        "vorbel-cli, bytes as they stand (auto)": [cli, "--quiet", "-y", *layout, source, output],
    }
    times = {name: [] for name in rows}
    for _ in range(rounds + 1):  # the first round warms up
        for name, command in rows.items():
            if os.path.exists(output):
                os.remove(output)
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - start)
    for name in rows:
        kept, cp = times[name][1:], times["cp"][1:]
        ratio = statistics.median(a / c for a, c in zip(kept, cp))
        print(f"| {name} | {statistics.median(kept):.3f} | {ratio:.2f} |")
    os.remove(output)


if __name__ == "__main__":
    main()
