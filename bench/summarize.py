#!/usr/bin/env python3
"""Turns the raw measurements that bench/run leaves in a directory into its one table.

    bench/summarize.py DIR

Every figure is the median of its repetitions. A row whose measurements are missing is printed
as "no data" and makes the exit status 1.
"""

import json
import statistics
import sys
from pathlib import Path

MIB = 1024 * 1024


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def benchmark_runs(path):
    """The per-repetition runs of a Google Benchmark JSON file, by name."""
    runs = {}
    for run in json.loads(Path(path).read_text())["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
            continue
        # "BM_PairedGet/body64m/iterations:7/manual_time" is filed as "BM_PairedGet/body64m".
        parts = run["run_name"].split("/")
        name = "/".join(p for p in parts
                        if p not in ("manual_time", "real_time") and not p.startswith("iterations:"))
        runs.setdefault(name, []).append(run)
    return runs


def seconds(run):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["real_time"] * scale


def samples(path, *keys):
    """Values of "sample KEY... VALUE" lines."""
    found = []
    for line in Path(path).read_text().splitlines():
        words = line.split()
        if words[:1] == ["sample"] and tuple(words[1:-1]) == keys:
            found.append(float(words[-1]))
    return found


def ms(seconds_value):
    return f"{seconds_value * 1e3:.2f} ms"


def us(seconds_value):
    return f"{seconds_value * 1e6:.0f} µs"


class Table:
    def __init__(self):
        self.rows = []
        self.notes = []
        self.missing = False

    def row(self, figure, ours, peer, ratio, goal, met):
        if met is None:
            self.missing = True
            verdict = "no data"
        else:
            verdict = "met" if met else "MISSED"
        self.rows.append((figure, ours, peer, ratio, f"{goal}: {verdict}"))

    def no_data(self, figure, goal):
        self.row(figure, "no data", "no data", "-", goal, None)

    def note(self, text):
        self.notes.append(text)

    def print(self):
        header = ("figure", "Quorlith", "peer", "ratio", "goal")
        widths = [max(len(r[i]) for r in [header] + self.rows) for i in range(len(header))]

        def line(cells):
            return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"

        print(line(header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))
        if self.notes:
            print()
            for n in self.notes:
                print(f"- {n}")


def paired(runs, ours_key, peer_key):
    """Medians of both sides over the repetitions, their ratio, and the range of the
    repetitions' own ratios."""
    ours = median(r[ours_key] for r in runs)
    peer = median(r[peer_key] for r in runs)
    ratios = [r[ours_key] / r[peer_key] for r in runs if r[peer_key] > 0]
    return ours, peer, ours / peer, min(ratios), max(ratios)


def web_rows(table, out):
    try:
        runs = benchmark_runs(out / "web.json")
    except (OSError, KeyError, ValueError):
        runs = {}
    page = runs.get("BM_PairedGet/page1k", [])
    if page:
        ours, bare, ratio, low, high = paired(page, "webaccess_us", "bare_us")
        table.row("WebAccess GET of a 1 KiB page, per call", us(ours / 1e6),
                  f"{us(bare / 1e6)} bare libcurl GET", f"{ratio:.2f}", "≤ 1.3", ratio <= 1.3)
        table.note(f"1 KiB GET: {len(page)} repetitions of "
                   f"{median(r['iterations'] for r in page):.0f} alternating pairs each; the "
                   f"repetitions' own ratios run from {low:.2f} to {high:.2f}.")
        steps = runs.get("BM_StepsGet/page1k", [])
        if steps:
            bare_step = median(r["bare_us"] for r in steps)
            parts = [f"bare {bare_step:.0f} µs"]
            for key, what in (("settings_us", "with WebAccess's libcurl settings"),
                              ("worker_us", "that on a worker thread, the caller in a nested "
                                            "event loop"),
                              ("webaccess_us", "WebAccess")):
                t = median(r[key] for r in steps)
                parts.append(f"{what} {t:.0f} µs ({t / bare_step:.2f} ×)")
            table.note("1 KiB GET step by step, in rotation: " + "; ".join(parts) + ".")
    else:
        table.no_data("WebAccess GET of a 1 KiB page, per call", "≤ 1.3")
    large = runs.get("BM_PairedGet/body64m", [])
    if large:
        ours, bare, ratio, low, high = paired(large, "webaccess_us", "bare_us")
        table.row("WebAccess of a 64 MiB body: throughput", f"{64e6 / ours:.0f} MiB/s",
                  f"{64e6 / bare:.0f} MiB/s bare libcurl GET", f"{ratio:.2f} (time)",
                  "time ≤ 1.5 ×", ratio <= 1.5)
        table.note(f"64 MiB GET: the repetitions' own time ratios run from {low:.2f} to "
                   f"{high:.2f}.")
    else:
        table.no_data("WebAccess of a 64 MiB body: throughput", "time ≤ 1.5 ×")


def peak_row(table, out):
    figure, goal = "peak resident memory, WebAccess returning 64 MiB", "≤ 3 ×"
    by_side = {}
    try:
        for line in (out / "peak.txt").read_text().splitlines():
            words = line.split()
            fields = dict(zip(words[1::2], (int(w) for w in words[2::2])))
            if fields.get("body") == 64 * MIB:
                by_side.setdefault(words[0], []).append(fields)
    except (OSError, ValueError):
        pass
    ours = by_side.get("webaccess")
    if not ours:
        table.no_data(figure, goal)
        return
    peak = median(f["peak"] for f in ours) * 1024
    ratio = peak / (64 * MIB)
    table.row(figure, f"{peak / MIB:.1f} MiB", "64.0 MiB body", f"{ratio:.2f}", goal, ratio <= 3)
    before = median(f["before"] for f in ours) * 1024
    text = (f"64 MiB peak: the whole process's peak resident memory (VmHWM), "
            f"{before / MIB:.1f} MiB of it there before the call")
    if by_side.get("curl"):
        bare = median(f["peak"] for f in by_side["curl"]) * 1024
        text += f"; a bare libcurl GET into one std::string peaks at {bare / MIB:.1f} MiB"
    table.note(text + ".")


def image_row(table, out):
    figure, goal = "ReencodeImage of a 120 × 56 PNG to GIF", "well under 1 ms (≤ 0.5 ms)"
    runs = []
    for path in sorted(out.glob("image-*.json")):
        try:
            runs += benchmark_runs(path).get("BM_PairedPngToGif", [])
        except (OSError, KeyError, ValueError):
            continue
    try:
        command = [v / 1e3 for v in samples(out / "convert.txt")]
    except OSError:
        command = []
    if not runs or not command:
        table.no_data(figure, goal)
        return
    o, lib, library_ratio, _, _ = paired(runs, "reencode_us", "library_us")
    o, lib = o / 1e6, lib / 1e6
    c = median(command)
    table.row(figure, ms(o), f"convert {ms(c)}; library call {ms(lib)}",
              f"{o / c:.3f}; {library_ratio:.2f}", goal, o <= 0.5e-3)
    table.note(f"ReencodeImage is {c / o:.0f} × faster than ImageMagick's convert on the same "
               f"file (a process of its own each time) and {library_ratio:.2f} × the bare "
               f"library call, timed in alternation with it.")


def text_row(table, out):
    figure, goal = "TextFind / TextReplace, 192 B in 16 MiB CP936", "≥ 0.5 × find"
    try:
        runs = benchmark_runs(out / "text.json")
    except (OSError, KeyError, ValueError):
        runs = {}
    find = median(seconds(r) for r in runs.get("BM_StringViewFind", []))
    variants = {name: median(seconds(r) for r in rs) for name, rs in runs.items()
                if name.startswith(("BM_TextFind/", "BM_TextReplace/"))}
    if find is None or len(variants) < 4:
        table.no_data(figure, goal)
        return
    page = 16 * MIB

    def slowest(prefix):
        return max(t for name, t in variants.items() if name.startswith(prefix))

    def rate(t):
        return f"{page / t / 1e9:.2f} GB/s"

    worst = min(find / t for t in variants.values())
    table.row(figure, f"find {rate(slowest('BM_TextFind/'))}, replace "
              f"{rate(slowest('BM_TextReplace/'))}", f"{rate(find)} string_view::find",
              f"{worst:.2f}", goal, worst >= 0.5)
    table.note("TextFind / TextReplace: the slower of the two case modes of each; the ratio is "
               "the lowest throughput ratio of the four: " + ", ".join(
                   f"{name[3:]} {find / t:.2f}" for name, t in sorted(variants.items())) + ".")


def reload_row(table, out):
    figure, goal = "captcha reload: click to picture set", "≤ +2 ms"
    try:
        reload = [v / 1e3 for v in samples(out / "app.txt", "captcha_reload_ms")]
        libcurl = [v / 1e3 for v in samples(out / "app.txt", "captcha_libcurl_ms")]
    except OSError:
        reload, libcurl = [], []
    try:
        command = [float(v) for v in (out / "curl.txt").read_text().split()]
    except (OSError, ValueError):
        command = []
    if reload and libcurl and command:
        r, lib, cli = median(reload), median(libcurl), median(command)
        table.row(figure, ms(r), f"libcurl {ms(lib)}; curl {ms(cli)}",
                  f"+{(r - lib) * 1e3:.2f} ms; +{(r - cli) * 1e3:.2f} ms", goal,
                  r - lib <= 2e-3 and r - cli <= 2e-3)
        table.note("captcha reload: the peers are a bare libcurl GET of the same captcha page "
                   "from the same process, alternating with the clicks, and curl's own transfer "
                   "time (-w %{time_total}) on the command line; the demo site draws a new "
                   "picture for every request.")
    else:
        table.no_data(figure, goal)


def loop_row(table, out):
    figure, goal = "event-loop latency, query pending", "≤ +2 ms"
    try:
        pending = samples(out / "app.txt", "loop_pending_mean_ms")
        idle = samples(out / "app.txt", "loop_idle_mean_ms")
        pending99 = samples(out / "app.txt", "loop_pending_p99_ms")
        idle99 = samples(out / "app.txt", "loop_idle_p99_ms")
    except OSError:
        pending = idle = pending99 = idle99 = []
    if pending and idle:
        p, i = median(pending) / 1e3, median(idle) / 1e3
        table.row(figure, f"{ms(p)} late", f"{ms(i)} late, nothing pending",
                  f"{(p - i) * 1e3:+.2f} ms", goal, p - i <= 2e-3)
        table.note(f"event loop: mean lateness of a chain of 10 ms timers over one second; "
                   f"the 99th percentile is {median(pending99):.2f} ms pending and "
                   f"{median(idle99):.2f} ms idle.")
    else:
        table.no_data(figure, goal)


def startup_rows(table, out):
    path = out / "startup.txt"

    def values(name, key):
        try:
            return samples(path, name, key)
        except OSError:
            return []

    figure, goal = "start-up: process start to window shown", "≤ 1.5 ×"
    ours, empty, linked = (median(values(n, "startup_ms")) for n in ("quorlith", "empty", "linked"))
    if ours is not None and empty is not None:
        ratio = ours / empty
        table.row(figure, ms(ours / 1e3), f"{ms(empty / 1e3)} empty Qt window", f"{ratio:.2f}",
                  goal, ratio <= 1.5)
    else:
        table.no_data(figure, goal)

    figure = "idle resident memory of the shown window"
    ours_rss, empty_rss, linked_rss = (median(values(n, "idle_rss_kib"))
                                       for n in ("quorlith", "empty", "linked"))
    if ours_rss is not None and empty_rss is not None:
        ratio = ours_rss / empty_rss
        table.row(figure, f"{ours_rss / 1024:.1f} MiB", f"{empty_rss / 1024:.1f} MiB empty Qt window",
                  f"{ratio:.2f}", goal, ratio <= 1.5)
    else:
        table.no_data(figure, goal)
    if linked is not None and linked_rss is not None:
        table.note(f"start-up and memory: the empty window linked with all of Quorlith's "
                   f"libraries, none of them called, starts in {linked:.2f} ms and holds "
                   f"{linked_rss / 1024:.1f} MiB; the demo site answers the captcha request that "
                   f"Quorlith makes before its window shows.")
    try:
        stages = [(key, median(samples(out / "stages.txt", key)))
                  for key in ("init_libraries", "application", "window", "first_captcha", "show",
                              "second_captcha")]
    except OSError:
        stages = []
    if stages and all(t is not None for _, t in stages):
        names = {"init_libraries": "library set-up", "application": "QApplication",
                 "window": "building the window", "first_captcha": "the first captcha",
                 "show": "show to first paint", "second_captcha": "(a later captcha reload)"}
        table.note("Quorlith's start-up from main on: " +
                   ", ".join(f"{names[k]} {t:.1f} ms" for k, t in stages) + ".")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = Path(sys.argv[1])
    table = Table()
    web_rows(table, out)
    peak_row(table, out)
    image_row(table, out)
    text_row(table, out)
    reload_row(table, out)
    startup_rows(table, out)
    loop_row(table, out)
    table.print()
    return 1 if table.missing else 0


if __name__ == "__main__":
    sys.exit(main())
