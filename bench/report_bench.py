#!/usr/bin/env python3
"""The reporting step of `make bench`.

Reads the measures that bench/run_bench.py wrote (JSON), prints the tables
of times, ratios, searches, peak memory and targets, and writes them with the
machine's description to bench/results.md. Measures nothing itself: the
report can be made again, or changed, without running anything.

    bench/report_bench.py [--measures bench/results.json] [--results bench/results.md]
"""
import argparse
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# The picture near the size limit that run_bench.py measures: width, height,
# bits a pixel; and how many of them the series holds.
NEAR_LIMIT = (16384, 32768, 32)
NEAR_LIMIT_COUNT = 2

# The mixed-size series that run_bench.py measures, in order: how many
# pictures, width, height, bits a pixel. Small ones first, then large ones.
MIXED_SIZES = ((3, 100, 100, 32), (5, 6000, 6000, 32))


class Series:
    def __init__(self, d):
        self.name, self.decoded_bytes = d["name"], d["decoded_bytes"]
        self.ext = d.get("ext", "bmp")
        self.count = d.get("count")
        # What the run counts for its largest picture (L): for a PNG file, the
        # picture and its crop PNG's encoder's work for the whole picture,
        # which takes more than its load beside it on these series.
        if self.ext == "png" and "width" in d:
            self.decoded_bytes += PngEncoderWork(d["width"], d["height"], d["bits"])


def PngEncoderWork(width, height, bits):
    """engine/formats/png's PngEncoderWorkBytes for a picture of 8-bit RGB (24 bits) or palette
    indices (8), its rows compressed whole: the rows filtered and their stream's bound, the
    compressor, the filter's rows and a line, two chunks and the library's context."""
    stride = width * bits // 8 + 1
    filtered = stride * height
    return 2 * filtered + filtered // 1000 + 64 + 2**20 + 5 * stride + 2 * 2**16 + 256 * 2**10


class Tool:
    def __init__(self, d):
        self.label, self.scale = d["label"], d["scale"]


class Result:
    def __init__(self, d):
        self.wall, self.cpu, self.rss_kb = d["wall"], d["cpu"], d["rss_kb"]

    def median(self, what="wall"):
        return statistics.median(getattr(self, what))

    def spread(self):
        m = self.median()
        return (max(self.wall) - min(self.wall)) / m if m > 0 else 0.0


# The median over the rounds of a's time over b's in the same round (runs
# are taken in turns; a slow program ran in the first rounds only).
def RoundRatio(a, b):
    (tool_a, result_a), (tool_b, result_b) = a, b
    rounds = [(wa * tool_a.scale) / (wb * tool_b.scale)
              for wa, wb in zip(result_a.wall, result_b.wall) if wb > 0]
    return statistics.median(rounds)


MB = 2**20
# What the README's bound keeps for the program and its overhead
# (engine/base/RunMemory.h).
RUN_OVERHEAD = 40 * MB
# Set by main: the machine's cores (the default threads) and the memory it
# had available when the measures began.
CORES = 1
AVAILABLE = 0


def threads_of(label):
    """The threads a run label ("default", "-j N") stands for."""
    return int(label.split()[1]) if label.startswith("-j ") else CORES


def in_flight(decoded_bytes, label, pictures=None):
    """F of the README's bound: the workers (one on one thread), no more than fit in the
    memory available beside 1.5 x the picture and the overhead, one at least
    (engine/series/RunBudget.cpp), and no more than the series' pictures."""
    workers = max(threads_of(label) - 1, 1)
    if pictures:
        workers = min(workers, pictures)
    if not AVAILABLE or not decoded_bytes:
        return workers
    fixed = RUN_OVERHEAD + decoded_bytes * 1.5
    fitting = int((AVAILABLE - fixed) // decoded_bytes) if AVAILABLE > fixed else 0
    return min(max(fitting, 1), workers)


# The peak resident set a run may reach, the README's bound: (1.5 + F) x its
# largest decoded picture + 40 MB, F the pictures in flight its threads and
# the memory give it (2.5 x the picture + 40 MB with -j 1 and -j 2).
def PeakLimit(decoded_bytes, label="-j 2", pictures=None):
    return (1.5 + in_flight(decoded_bytes, label, pictures)) * decoded_bytes + RUN_OVERHEAD


BOUND_TEXT = ("(1.5 + F) x the largest decoded picture + 40 MB (F: the pictures in flight; for a "
              "PNG series the picture with its crop PNG encoder's work, as the run counts it)")


def near_limit_table(decoded, rows):
    width, height, bits = NEAR_LIMIT
    lines = [f"pivex-batch on two sparse {width} x {height} {bits}-bit pictures of black "
             "pixels, the four corners given as black: the whole picture is kept, so each crop "
             f"file is as large as the picture. Peak resident set against {BOUND_TEXT}.", "",
             "| threads | decoded picture MB | limit MB | peak MB | wall s | verdict |",
             "|---|---:|---:|---:|---:|---|"]
    for label, wall, rss in rows:
        limit = PeakLimit(decoded, label, NEAR_LIMIT_COUNT)
        lines.append(f"| {label} | {decoded / 2**20:.0f} | {limit / 2**20:.0f} | "
                     f"{rss / 1024:.0f} | {wall:.1f} | {verdict(rss * 1024 <= limit)} |")
    return "\n".join(lines)


def mixed_sizes_table(decoded, rows):
    parts = ", then ".join(f"{count} of {width} x {height}" for count, width, height, _ in MIXED_SIZES)
    lines = [f"pivex-batch on a series of black {MIXED_SIZES[0][3]}-bit pictures, {parts}, "
             "the four corners given as black, by default and at each thread count. Peak "
             f"resident set against {BOUND_TEXT}.", "",
             "| threads | largest picture MB | limit MB | peak MB | wall s | verdict |",
             "|---|---:|---:|---:|---:|---|"]
    for label, wall, rss in rows:
        limit = PeakLimit(decoded, label, sum(count for count, *_ in MIXED_SIZES))
        lines.append(f"| {label} | {decoded / 2**20:.0f} | {limit / 2**20:.0f} | "
                     f"{rss / 1024:.0f} | {wall:.1f} | {verdict(rss * 1024 <= limit)} |")
    return "\n".join(lines)


def fmt_s(x):
    return f"{x:.3f}" if x < 10 else f"{x:.1f}"


def verdict(ok):
    return "met" if ok else "**missed**"


def report(data):
    """The Markdown text of the measures in `data` (what run_bench.py wrote)."""
    info, series_list = data["info"], [Series(s) for s in data["series"]]
    results = {name: {key: (Tool(t), Result(t)) for key, t in tools.items()}
               for name, tools in data["results"].items()}
    searches, peaks, notes = data["searches"], data["peaks"], data["notes"]
    compared = {name: {(a, b): (same, differ) for a, b, same, differ in rows}
                for name, rows in data["compared"].items()}
    near = data.get("near")
    mixed = data.get("mixed")
    short_count = data["short_count"]
    pairs = data.get("peak_pairs", 3)
    lines = []
    add = lines.append
    add("# Benchmark results")
    add("")
    add(f"Taken {info['when']} with `make bench` ({info['runs']} runs of each fast program, "
        f"{info['slow_runs']} of ImageMagick and Pillow, in turns; medians).")
    add(f"Load average (1 min) when the run started {info['load_start']:.2f}; at its end "
        f"{info['load_end']:.2f}, which counts this benchmark's own programs.")
    if info["load_start"] >= 0.5:
        add("**The machine was busy during this run: the numbers are noisy.**")
    spreads = sorted(r.spread() for tools in results.values() for _, r in tools.values())
    if spreads and spreads[len(spreads) // 2] > 0.2:
        add(f"**The runs of one program spread by {spreads[len(spreads) // 2] * 100:.0f} % "
            "(median over the programs): the numbers are noisy, the ratios uncertain.**")
    add("")
    m = info["machine"]
    global CORES, AVAILABLE
    CORES = m["cores"]
    AVAILABLE = info.get("available_bytes", 0)
    caches = f" ({m['caches']})" if m["caches"] else ""
    add(f"Machine: {m['cpu']}, {m['cores']} cores{caches}, {m['memory']} of memory, "
        f"{m['kernel']}.")
    add("")
    add("## Times")
    add("")
    add("Wall time of the whole series in seconds (median, spread = (max - min) / median), "
        "CPU time (user + system) and peak resident set.")
    add("")
    add("| series | program | wall s | spread | CPU s | peak MB |")
    add("|---|---|---:|---:|---:|---:|")
    for s in series_list:
        for key, (tool, r) in results[s.name].items():
            add(f"| {s.name} | {tool.label} | {fmt_s(r.median() * tool.scale)} | "
                f"{r.spread() * 100:.0f} % | {fmt_s(r.median('cpu') * tool.scale)} | "
                f"{max(r.rss_kb) / 1024:.0f} |")
    add("")
    add("## Ratios")
    add("")
    cores = m["cores"]
    threads = info.get("threads", [1, 2])
    add("Each ratio is the median, over the rounds of runs, of the first named's time over the "
        "second's in the same round: the programs run in turns, so that a slower spell of the "
        "machine weighs on both sides of a ratio alike. \"ours\" is "
        f"pivex-batch as it starts by default on this {cores}-core machine; "
        "\"ours 1 thread\" is pivex-batch -j 1; the floor is one thread unless named \"N in "
        "flight\" (N workers taking the next number each, no ordering kept).")
    add("")
    cols = [("ours", "im1", "ours / ImageMagick one process"),
            ("ours", "imN", "ours / ImageMagick per picture"),
            ("ours", "pillow", "ours / Pillow"),
            ("ours", "sharp", "ours / sharp"),
            ("ours1", "floor", "ours 1 thread / floor 1 thread"),
            ("ours", "floor", "ours / floor 1 thread"),
            ("ours", "floor2", "ours / floor 2 in flight"),
            ("ours", f"floor{cores}", f"ours / floor {cores} in flight"),
            ("ours", "ours1", "ours / ours 1 thread"),
            ("window", "ours", "window / pivex-batch")]
    add("| series | " + " | ".join(c[2] for c in cols) + " |")
    add("|---|" + "---:|" * len(cols))
    ratios = {}
    for s in series_list:
        row = []
        for a, b, _ in cols:
            ra, rb = results[s.name].get(a), results[s.name].get(b)
            if ra and rb:
                v = RoundRatio(ra, rb)
                ratios[(s.name, a, b)] = v
                row.append(f"{v:.2f}")
            else:
                row.append("-")
        add(f"| {s.name} | " + " | ".join(row) + " |")
    add("")
    add("## Thread counts")
    add("")
    add("pivex-batch -j N against the floor with N pictures in flight, wall seconds (medians) "
        "and the ratio of the two in the same rounds.")
    add("")
    add("| series | N | pivex-batch -j N s | floor, N in flight s | ratio | pivex-batch -j N "
        "peak MB |")
    add("|---|---:|---:|---:|---:|---:|")
    for s in series_list:
        for n in threads:
            ours = results[s.name].get(f"ours{n}")
            floor = results[s.name].get("floor" if n == 1 else f"floor{n}")
            if not ours or not floor:
                continue
            add(f"| {s.name} | {n} | {fmt_s(ours[1].median())} | {fmt_s(floor[1].median())} | "
                f"{RoundRatio(ours, floor):.2f} | {max(ours[1].rss_kb) / 1024:.0f} |")
    add("")
    # Only BMP series are searched in-process (bench_search reads BMP files).
    if any(s.name in searches for s in series_list):
        add("## Corner searches, in-process")
        add("")
        add("The four searches of picture 01, on the engine's functions, against one `memcpy` of "
            "the picture's pixel memory (medians of 31).")
        add("")
        add("| series | pixel memory MB | memcpy ms | 4 searches, found ms | ratio | "
            "4 searches, nothing found ms | ratio |")
        add("|---|---:|---:|---:|---:|---:|---:|")
        for s in series_list:
            sb = searches.get(s.name)
            if sb:
                add(f"| {s.name} | {sb['bytes'] / 1e6:.1f} | {sb['memcpy']:.3f} | "
                    f"{sb['match']:.3f} | {sb['match'] / sb['memcpy']:.2f} | {sb['none']:.3f} | "
                    f"{sb['none'] / sb['memcpy']:.2f} |")
        add("")
    formats = searches.get("_formats")
    if formats:
        add("## Corner searches by pixel format, in-process")
        add("")
        add("The four searches (`SearchCorners`) on a screenshot-like 1920 x 1080 picture built in "
            "memory, with the four marker pixels (found) and without (nothing found), with the "
            "AVX2 paths on and switched off (`bench_search --formats`, medians of 21).")
        add("")
        add("| pixel format | AVX2 found ms | AVX2 nothing found ms | no AVX2 found ms | "
            "no AVX2 nothing found ms |")
        add("|---|---:|---:|---:|---:|")
        for cells in formats:
            add("| " + " | ".join(cells) + " |")
        add("")
    add("## Peak memory of pivex-batch")
    add("")
    add(f"Peak resident set over the whole series (the highest of every run) and the medians "
        f"of {pairs} runs over the whole series and {pairs} over its first {short_count} pictures (the same "
        f"pictures, in a folder of their own, enough for as many pictures in flight as the run "
        f"ever has), the two run in turns, against {BOUND_TEXT}.")
    add("")
    add("| series | threads | largest picture (PNG: with its encoder's work) MB | limit MB | "
        f"peak, whole series MB | median, whole series MB | median, {short_count} pictures MB |")
    add("|---|---|---:|---:|---:|---:|---:|")
    for s in series_list:
        for label, (full, short, median) in peaks.get(s.name, {}).items():
            add(f"| {s.name} | {label} | {s.decoded_bytes / 2**20:.1f} | "
                f"{PeakLimit(s.decoded_bytes, label, s.count) / 2**20:.1f} | {full / 1024:.1f} | "
                f"{median / 1024:.1f} | " + ("-" if short is None else f"{short / 1024:.1f}") +
                " |")
    add("")
    png_series = [s for s in series_list if s.ext == "png"]
    if png_series:
        add("## PNG series")
        add("")
        add("The screenshots of fhd24 and fhd8 as PNG files (8-bit RGB, 8-bit palette), each crop "
            "written as a PNG in the source's colour type and as the same JPEG. pivex-batch by "
            "default against the floor with two pictures in flight (target: at most 1.10 x), "
            "how many times faster than ImageMagick and Pillow it is (target: faster), and its "
            f"peak resident set over the series by default against {BOUND_TEXT}.")
        add("")
        add(f"sharp: {info.get('sharp', 'not measured')}.")
        add("")
        add("| series | ours / floor 2 in flight | x faster than ImageMagick, one process | "
            "x faster than ImageMagick, per picture | x faster than Pillow | ours / sharp | "
            "peak MB | limit MB |")
        add("|---|---:|---:|---:|---:|---:|---:|---:|")
        for s in png_series:
            cells = []
            for b, inverse in (("floor2", False), ("im1", True), ("imN", True),
                               ("pillow", True), ("sharp", False)):
                v = ratios.get((s.name, "ours", b))
                cells.append("-" if v is None else f"{1 / v:.1f}" if inverse else f"{v:.2f}")
            ours = results[s.name].get("ours")
            peak = f"{max(ours[1].rss_kb) / 1024:.0f}" if ours else "-"
            add(f"| {s.name} | " + " | ".join(cells) + f" | {peak} | "
                f"{PeakLimit(s.decoded_bytes, 'default', s.count) / 2**20:.0f} |")
        add("")
        sizes = data.get("crop_sizes", {})
        if any(sizes.get(s.name) for s in png_series):
            add("Crop PNG files, pivex-batch's against sharp's (level 6, adaptive filters): "
                "picture 01's and the whole series'.")
            add("")
            add("| series | ours, ECRAN01 KB | sharp, ECRAN01 KB | ours, series MB | "
                "sharp, series MB | ours / sharp |")
            add("|---|---:|---:|---:|---:|---:|")
            for s in png_series:
                ours, sharp = (sizes.get(s.name, {}).get(k) for k in ("pivex-batch", "sharp"))
                if not ours or not sharp:
                    continue
                add(f"| {s.name} | {ours[0] / 1000:.0f} | {sharp[0] / 1000:.0f} | "
                    f"{ours[1] / 1e6:.1f} | {sharp[1] / 1e6:.1f} | {ours[1] / sharp[1]:.2f} |")
            add("")
    if near:
        add("## Near the size limit")
        add("")
        add(near_limit_table(near["decoded"], near["rows"]))
        add("")
    if mixed:
        add("## Mixed sizes")
        add("")
        add(mixed_sizes_table(mixed["decoded"], mixed["rows"]))
        add("")
    add("## Targets")
    add("")
    add("| target | measured | verdict |")
    add("|---|---|---|")
    for s in series_list:
        v = ratios.get((s.name, "ours1", "floor"))
        if v is not None:
            add(f"| {s.name}: pivex-batch, 1 thread, at most 1.15 x the floor | {v:.2f} | "
                f"{verdict(v <= 1.15)} |")
    for name in ("fhd24",):
        v = ratios.get((name, "ours", "im1"))
        if v is not None:
            add(f"| {name}: at least 3.5 x faster than ImageMagick, one process | {1 / v:.1f} x "
                f"| {verdict(1 / v >= 3.5)} |")
        v = ratios.get((name, "ours", "pillow"))
        if v is not None:
            add(f"| {name}: at least 10 x faster than Pillow | {1 / v:.1f} x | "
                f"{verdict(1 / v >= 10)} |")
    for s in png_series:
        for b, text in (("im1", "ImageMagick, one process"),
                        ("imN", "ImageMagick, one convert per picture"), ("pillow", "Pillow")):
            v = ratios.get((s.name, "ours", b))
            if v is not None:
                add(f"| {s.name}: faster than {text} | {1 / v:.1f} x | {verdict(v < 1)} |")
    for s in series_list:
        sb = searches.get(s.name)
        if sb:
            worst = max(sb["match"], sb["none"]) / sb["memcpy"]
            add(f"| {s.name}: 4 searches at most 2 x one memcpy (found and nothing found) | "
                f"{worst:.2f} | {verdict(worst <= 2)} |")
    for s in series_list:
        for label, (full, short, median) in peaks.get(s.name, {}).items():
            limit = PeakLimit(s.decoded_bytes, label, s.count) / 1024
            if short is None:  # no shorter series to compare with
                add(f"| {s.name}, {label}: peak at most {limit / 1024:.0f} MB | "
                    f"{full / 1024:.1f} MB ({s.count} pictures: not compared with a shorter "
                    f"series) | {verdict(full <= limit)} |")
                continue
            flat = median - short <= 2048
            add(f"| {s.name}, {label}: peak at most {limit / 1024:.0f} MB, flat over the series | "
                f"{full / 1024:.1f} MB (median {(median - short) / 1024:+.1f} MB over "
                f"{short_count} pictures) | {verdict(full <= limit and flat)} |")
    ratio_targets = [("window", "ours", "window's series run at most 1.3 x pivex-batch", 1.3),
                     ("ours", "floor2", "pivex-batch at most 1.10 x the floor with 2 in flight",
                      1.10),
                     ("window", "ours", "window's series run at most 1.10 x pivex-batch", 1.10)]
    for a, b, text, limit in ratio_targets:
        for s in series_list:
            v = ratios.get((s.name, a, b))
            if v is not None:
                add(f"| {s.name}: {text} | {v:.2f} | {verdict(v <= limit)} |")
    for s in series_list:
        v = ratios.get((s.name, "ours", f"floor{cores}"))
        if v is not None and s.ext == "bmp":
            add(f"| {s.name}: pivex-batch at most 1.10 x the floor with {cores} in flight | "
                f"{v:.2f} | {verdict(v <= 1.10)} |")
    for s in png_series:
        v = ratios.get((s.name, "ours", "sharp"))
        if v is not None:
            add(f"| {s.name}: pivex-batch at most 0.50 x sharp's time | {v:.2f} | "
                f"{verdict(v <= 0.50)} |")
    for name in ("fhd24", "uhd24"):
        v = ratios.get((name, "ours", "ours1"))
        if v is not None:
            add(f"| {name}: two threads at most 0.75 x one thread | {v:.2f} | "
                f"{verdict(v <= 0.75)} |")
    add("")
    add("## Same output")
    add("")
    for s in series_list:
        for (a, b), (same, differ) in compared.get(s.name, {}).items():
            add(f"- {s.name}: crop files of {a} and {b}: {same} identical, {differ} different.")
    add("")
    add("## Notes")
    add("")
    for n in notes:
        add(f"- {n}")
    add("")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--measures", default=os.path.join(HERE, "results.json"))
    ap.add_argument("--results", default=os.path.join(HERE, "results.md"))
    args = ap.parse_args()
    with open(args.measures) as f:
        text = report(json.load(f))
    with open(args.results, "w") as f:
        f.write(text)
    print(text)
    print(f"written to {args.results}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
