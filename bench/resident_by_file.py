#!/usr/bin/env python3
"""Resident memory of a running process by what is mapped: each shared library, font or other
file, the heap, and anonymous memory, from /proc/PID/smaps.

    bench/resident_by_file.py PID            the largest parts of PID's resident memory
    bench/resident_by_file.py BASE PID       what PID holds beyond BASE, largest first

Used to see where the shown window's idle memory goes, e.g. with the window linked with all of
Quorlith's libraries as BASE and Quorlith itself as PID (see bench/README.md).
"""

import collections
import os
import re
import sys

MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ ")


def resident_kib(pid):
    by_name = collections.Counter()
    name = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            if MAPPING.match(line):
                fields = line.split(maxsplit=5)
                name = fields[5].strip() if len(fields) > 5 else "[anonymous]"
                if name.startswith(("/usr/lib/", "/lib/")):
                    name = os.path.basename(name)
            elif line.startswith("Rss:"):
                by_name[name] += int(line.split()[1])
    return by_name


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    shown = resident_kib(sys.argv[-1])
    base = resident_kib(sys.argv[1]) if len(sys.argv) == 3 else collections.Counter()
    total_shown, total_base = sum(shown.values()), sum(base.values())
    if base:
        print(f"{total_base / 1024:.1f} MiB -> {total_shown / 1024:.1f} MiB")
    else:
        print(f"{total_shown / 1024:.1f} MiB")
    names = set(shown) | set(base)
    rows = sorted(((shown[n] - base[n], n) for n in names), reverse=True)
    for kib, name in rows[:20]:
        print(f"{kib / 1024:8.2f} MiB  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
