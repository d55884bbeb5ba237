#!/usr/bin/env python3
"""The measuring step of `make bench`.

Makes the benchmark series once (bench/cache/), then measures in one run,
several times each and in turns, pivex-batch (by default and at 1, 2, 4 and
the cores' threads) against the floor (as many pictures in flight), ImageMagick
(one process for the series, and one `convert` per picture), a Pillow + numpy
script, sharp on the PNG series and the window's series run; and, in-process, the four corner searches
against a copy of the picture's memory. Writes every measure, with the
machine's description, as JSON to bench/results.json, from which
bench/report_bench.py makes bench/results.md.

    bench/run_bench.py --build build [--runs 11] [--slow-runs 3] [--wait-idle 600] [--on-disk]
    bench/run_bench.py --build build --png     # the PNG series' rows alone
    bench/run_bench.py --build build --checksums FILE   # every output file's SHA-256
"""
import argparse
import datetime
import hashlib
import json
import os
import platform
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

from report_bench import MIXED_SIZES, NEAR_LIMIT, mixed_sizes_table, near_limit_table

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CACHE = os.path.join(HERE, "cache")
CORNERS = ("HG", "HD", "BG", "BD")


class Series:
    """ext: the pictures' file type, bmp or png (8-bit RGB for 24 bits, 8-bit
    palette for 8)."""

    def __init__(self, name, width, height, bits, count, seed, label, ext="bmp"):
        self.name, self.width, self.height = name, width, height
        self.bits, self.count, self.seed, self.label = bits, count, seed, label
        self.ext = ext
        self.dir = os.path.join(CACHE, name)
        self.colours = {}
        self.rects = {}
        self.positions = {}  # where each corner's colour is, picture by picture

    @property
    def decoded_bytes(self):
        """One decoded picture: its rows at the BMP row length (a PNG's
        pixels are held in the same form: 24-bit pixels or 8-bit indices)."""
        return (self.width * self.bits + 31) // 32 * 4 * self.height

    def picture(self, n):
        return "ECRAN%02d.%s" % (n, self.ext)

    def sample(self):
        return os.path.join(self.dir, self.picture(1))

    def colour_args(self):
        return [self.colours[c] for c in CORNERS]


SERIES = [
    Series("fhd24", 1920, 1080, 24, 99, 11, "FHD 24-bit, 99 pictures"),
    Series("uhd24", 3840, 2160, 24, 20, 12, "UHD 24-bit, 20 pictures"),
    Series("fhd8", 1920, 1080, 8, 99, 13, "FHD 8-bit palette, 99 pictures"),
    # The same screenshots as fhd24 and fhd8 (same seeds, same manifest), as
    # PNG files.
    Series("png24", 1920, 1080, 24, 99, 11, "FHD PNG RGB, 99 pictures", ext="png"),
    Series("png8", 1920, 1080, 8, 99, 13, "FHD PNG palette, 99 pictures", ext="png"),
]
PNG_SERIES = [s.name for s in SERIES if s.ext == "png"]

# The pivex-batch measured: --pivex-batch, else the build's.
PIVEX_BATCH = None


def batch_program(build):
    return PIVEX_BATCH or os.path.join(build, "bin", "pivex-batch")

# The thread counts measured, for pivex-batch (-j N) and the floor (N
# pictures in flight): 1, 2, 4 and the machine's cores.
CORES = os.cpu_count() or 1
THREADS = sorted({1, 2, 4, CORES})

# sharp (libvips, from npm) on the PNG series: installed by
# bench/install-deps.sh into bench/node/ when a Node of at least this version
# is found.
NODE_DIR = os.path.join(HERE, "node")
SHARP_NODE = (20, 9)

# Short series, hard links to the first pictures, to see whether the peak
# memory grows with the number of pictures: long enough for a run on every
# core to reach as many pictures in flight as it ever has (the threads, four
# at least), three times over, so that the two peaks differ only by what the
# series' length adds.
SHORT_COUNT = max(10, 3 * max(CORES + 1, 4))
# Runs of each, the short and the whole series in turns.
PEAK_PAIRS = 7


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def load1():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def available_bytes():
    """The memory the system says is available (MemAvailable), as pivex-batch reads it outside
    a control group: what its pictures in flight are fitted to."""
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def machine():
    model, cache = "?", ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        caches = [l.split(":", 1)[1].strip() for l in out.splitlines()
                  if l.startswith(("L2 cache", "L3 cache"))]
        cache = ", ".join(f"{n} {c}" for n, c in zip(("L2", "L3"), caches))
    except OSError:
        pass
    with open("/proc/meminfo") as f:
        mem_kb = int(f.readline().split()[1])
    return {
        "cpu": model,
        "cores": os.cpu_count(),
        "caches": cache,
        "memory": f"{mem_kb / 1048576:.1f} GiB",
        "kernel": f"{platform.system()} {platform.release()}",
    }


# ----------------------------------------------------------------------------
# Series

def generator_stamp(series):
    h = hashlib.sha256()
    with open(os.path.join(HERE, "MakeSeries.cpp"), "rb") as f:
        h.update(f.read())
    h.update(f"{series.width} {series.height} {series.bits} {series.count} {series.seed} "
             f"{series.ext}".encode())
    return h.hexdigest()


def read_manifest(series):
    with open(os.path.join(series.dir, "manifest.txt")) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "colour":
                series.colours[parts[1]] = parts[2]
            elif parts[0] == "picture":
                v = [int(p) for p in parts[1:]]
                series.rects[v[0]] = tuple(v[1:5])
                series.positions[v[0]] = v[5:13]


def ensure_series(series, build):
    stamp_path = os.path.join(series.dir, "stamp")
    stamp = generator_stamp(series)
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        read_manifest(series)
        return
    log(f"making the series {series.name} ({series.label}) ...")
    shutil.rmtree(series.dir, ignore_errors=True)
    os.makedirs(series.dir)
    subprocess.run([os.path.join(build, "bin", "bench_make_series"), series.dir,
                    str(series.width), str(series.height), str(series.bits),
                    str(series.count), str(series.seed), series.ext], check=True)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    read_manifest(series)


def use_workdir(series, workdir):
    """Runs the series from a copy in `workdir` (a memory file system, say),
    so that the disk's waits stay out of the measures."""
    folder = os.path.join(workdir, series.name)
    os.makedirs(folder, exist_ok=True)
    for name in sorted(os.listdir(series.dir)):
        if name.startswith("ECRAN") or name == "manifest.txt":
            src, dst = os.path.join(series.dir, name), os.path.join(folder, name)
            if not os.path.exists(dst) or os.path.getsize(dst) != os.path.getsize(src):
                shutil.copyfile(src, dst)
    series.dir = folder


# A picture near the size limit: 16384 x 32768 at 32 bits, 512 megapixels
# (the most a picture may have) and 2 GiB decoded. Two of them, sparse files
# of black pixels, the four corners given as black: every corner is found at
# the picture's own corners and the whole picture is kept, the largest crop
# files there can be.
NEAR_DIR = os.path.join(CACHE, "near")


def black_picture(path, width, height, bits):
    """A sparse BMP file of black pixels; the bytes its picture takes decoded."""
    row = (width * bits + 31) // 32 * 4
    size = 54 + row * height
    header = (struct.pack("<2sIHHI", b"BM", size, 0, 0, 54)
              + struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, row * height, 0, 0,
                            0, 0))
    if not (os.path.exists(path) and os.path.getsize(path) == size):
        with open(path, "wb") as f:
            f.write(header)
            f.truncate(size)
    return row * height


def near_limit_series(folder):
    os.makedirs(folder, exist_ok=True)
    for n in (1, 2):
        decoded = black_picture(os.path.join(folder, "NEAR%02d.bmp" % n), *NEAR_LIMIT)
    return os.path.join(folder, "NEAR01.bmp"), decoded


def black_series_peaks(build, sample, what, threads=(1,)):
    """pivex-batch on a series of black pictures, the four corners given as
    black, by default and with -j N for each of `threads`: for each, the wall
    time and peak resident set in KB. The crop files are removed after."""
    folder = os.path.dirname(sample)
    batch = [batch_program(build), "--quiet"]
    for c in CORNERS:
        batch += [f"--{c.lower()}-colour", "0"]
    rows = []
    runs = [("default", batch + [sample])]
    runs += [(f"-j {n}", batch[:1] + ["-j", str(n)] + batch[1:] + [sample]) for n in threads]
    try:
        for label, cmd in runs:
            log(f"{what}: pivex-batch, {label}")
            wall, _, rss, _ = run_once(cmd)
            rows.append((label, wall, rss))
    finally:
        for name in os.listdir(folder):
            if name.startswith("Rg"):
                os.remove(os.path.join(folder, name))
    return rows


# Small pictures, then large ones: the small ones shown must not let the
# large ones be prepared beyond what the run may hold.
MIXED_DIR = os.path.join(CACHE, "mixed")


def mixed_sizes_peaks(build):
    """pivex-batch on the mixed series (MIXED_SIZES): the decoded bytes of its
    largest picture, and the rows of black_series_peaks."""
    os.makedirs(MIXED_DIR, exist_ok=True)
    largest = 0
    number = 0
    for count, width, height, bits in MIXED_SIZES:
        for _ in range(count):
            number += 1
            path = os.path.join(MIXED_DIR, "MIXED%02d.bmp" % number)
            largest = max(largest, black_picture(path, width, height, bits))
    return largest, black_series_peaks(build, os.path.join(MIXED_DIR, "MIXED01.bmp"), "mixed sizes",
                                       THREADS)


def near_limit_peaks(build):
    """pivex-batch on the near-limit series: the decoded bytes of one picture
    and the rows of black_series_peaks (crop files of 2 GiB each)."""
    sample, decoded = near_limit_series(NEAR_DIR)
    return decoded, black_series_peaks(build, sample, "near limit")


def short_series(series):
    """The first SHORT_COUNT pictures of a series in a folder of their own."""
    folder = series.dir + "-short"
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for n in range(1, min(SHORT_COUNT, series.count) + 1):
        name = series.picture(n)
        os.link(os.path.join(series.dir, name), os.path.join(folder, name))
    return folder


# ----------------------------------------------------------------------------
# Commands

def find_convert():
    # Debian's ImageMagick 6; a `convert` earlier in PATH may be something else.
    for path in ("/usr/bin/convert-im6.q16", "/usr/bin/convert"):
        if os.access(path, os.X_OK):
            return path
    return shutil.which("convert")


def find_pillow_python():
    for py in ("/usr/bin/python3", sys.executable, shutil.which("python3")):
        if py and subprocess.run([py, "-c", "import PIL, numpy"],
                                 capture_output=True).returncode == 0:
            return py
    return None


IM_JPEG = ["-quality", "90", "-sampling-factor", "2x2,1x1,1x1",
           "-define", "jpeg:dct-method=float", "-define", "jpeg:optimize-coding=false"]


def im_picture_ops(series, n):
    left, top, right, bottom = series.rects[n]
    src = os.path.join(series.dir, series.picture(n))
    base = os.path.join(series.dir, "ImECRAN%02d" % n)
    crop = [src, "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage"]
    if series.ext == "png":
        # The source's colour type; quality 65 is zlib level 6 with adaptive
        # filters for RGB and none for a palette, as pivex-batch writes, then
        # the JPEG's quality again.
        kind = "PNG8:" if series.bits == 8 else "PNG24:"
        return crop + ["-quality", "65", "-write", kind + base + ".png", "-quality", "90",
                       "-write", base + ".jpg"]
    return crop + ["-compress", "None", "-write", "BMP3:" + base + ".bmp", "+compress",
                   "-write", base + ".jpg"]


def im_single_command(convert, series):
    cmd = [convert] + IM_JPEG
    numbers = sorted(series.rects)
    for n in numbers:
        cmd += ["("] + im_picture_ops(series, n) + (["+delete"] if n != numbers[-1] else []) + [")"]
    return cmd + ["null:"]


def im_each_script(convert, series, count):
    """A shell script running one `convert` per picture, for the first
    `count` pictures."""
    path = os.path.join(series.dir, f"im_each_{count}.sh")
    lines = ["#!/bin/sh", "set -e"]
    for n in sorted(series.rects)[:count]:
        ops = im_picture_ops(series, n)
        args = [convert] + IM_JPEG + ops[:-2] + [ops[-1]]  # the JPEG file is the output
        lines.append(" ".join("'" + a.replace("'", "'\\''") + "'" for a in args))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return ["/bin/sh", path]


class Tool:
    """inproc: the program prints on its first line the seconds of the work
    itself, which count instead of the process's wall time."""

    def __init__(self, key, label, command, env=None, slow=False, scale=1.0, inproc=False):
        self.key, self.label, self.command = key, label, command
        self.env, self.slow, self.scale, self.inproc = env, slow, scale, inproc


def sharp_node():
    """The Node that runs sharp, and what the report says of it: its version,
    or why sharp is not measured."""
    seen = []
    for node in (shutil.which("node"), "/usr/bin/node", "/usr/local/bin/node"):
        if not node or not os.access(node, os.X_OK) or node in seen:
            continue
        seen.append(node)
        try:
            version = subprocess.run([node, "--version"], capture_output=True, text=True,
                                     timeout=30).stdout.strip()
            numbers = tuple(int(x) for x in version.lstrip("v").split(".")[:2])
        except (OSError, ValueError, subprocess.TimeoutExpired):
            continue
        if numbers < SHARP_NODE:
            continue
        if not os.path.isdir(os.path.join(NODE_DIR, "node_modules", "sharp")):
            return None, (f"sharp is not installed in bench/node/ (bench/install-deps.sh; "
                          f"Node {version} found)")
        return node, f"sharp {sharp_version()} on Node {version}"
    return None, ("no Node %d.%d or later found (sharp needs it; Debian 12's nodejs is 18.13): "
                  "sharp is not measured" % SHARP_NODE)


def sharp_version():
    try:
        with open(os.path.join(NODE_DIR, "node_modules", "sharp", "package.json")) as f:
            return json.load(f)["version"]
    except (OSError, ValueError, KeyError):
        return "?"


def tools_for(series, build, convert, pillow_py, im_each_count):
    b = os.path.join(build, "bin")
    batch = [batch_program(build), "--quiet"]
    for c in CORNERS:
        batch += [f"--{c.lower()}-colour", series.colours[c]]
    batch.append(series.sample())
    floor = ([os.path.join(b, "bench_floor")] + (["--png"] if series.ext == "png" else [])
             + [series.dir] + series.colour_args())
    tools = []
    if os.access(batch[0], os.X_OK):
        tools.append(Tool("ours", "pivex-batch", batch))
        for n in THREADS:
            tools.append(Tool(f"ours{n}", f"pivex-batch -j {n}",
                              batch[:1] + ["-j", str(n)] + batch[1:]))
    tools.append(Tool("floor", "floor, 1 thread", floor))
    for n in THREADS[1:]:
        tools.append(Tool(f"floor{n}", f"floor, {n} pictures in flight", floor + [str(n)]))
    node, _ = sharp_node()
    if series.ext == "png" and node:
        tools.append(Tool("sharp", "sharp (libvips), all pictures at once",
                          [node, os.path.join(NODE_DIR, "sharp_crop.js"), series.dir],
                          env={"UV_THREADPOOL_SIZE": str(CORES)}))
    window = os.path.join(b, "bench_window")
    if os.access(window, os.X_OK):
        tools.append(Tool("window", "window's series run (offscreen)",
                          [window, series.sample()] + [str(v) for v in series.positions[1]],
                          env={"QT_QPA_PLATFORM": "offscreen"}, inproc=True))
    if convert:
        tools.append(Tool("im1", "ImageMagick, one process", im_single_command(convert, series),
                          slow=True))
        count = min(im_each_count.get(series.name, series.count), series.count)
        tools.append(Tool("imN", "ImageMagick, one convert per picture"
                          + (f" ({count} pictures, scaled)" if count < series.count else ""),
                          im_each_script(convert, series, count), slow=True,
                          scale=series.count / count))
    if pillow_py:
        tools.append(Tool("pillow", "Pillow + numpy script",
                          [pillow_py, os.path.join(HERE, "pillow_crop.py")]
                          + (["--png"] if series.ext == "png" else []) + [series.dir]
                          + series.colour_args(), slow=True))
    return tools


# ----------------------------------------------------------------------------
# Measuring

class Result:
    def __init__(self):
        self.wall, self.cpu, self.rss_kb, self.extra = [], [], [], []

    def median(self, what="wall"):
        return statistics.median(getattr(self, what))

    def spread(self):
        m = self.median()
        return (max(self.wall) - min(self.wall)) / m if m > 0 else 0.0


# A program started straight from this script would count this script's own
# resident set in its peak (the kernel keeps the larger of the two across
# exec), so every program is started by GNU time, a small process, which
# reports the peak of the program and of the children it waited for.
GNU_TIME = "/usr/bin/time"


def run_once(cmd, env=None, capture=False):
    """Wall time, user + system time and peak resident set in KB (of the
    process and the children it waited for) of one run, and its standard
    output when asked."""
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile("r") as usage:
        t0 = time.perf_counter()
        # close_fds=False: Python's closing of its other descriptors in the
        # child (GNU time, which then starts the program) made pivex-batch's
        # runs on every core 25 to 35 ms slower, the floor's not, for reasons
        # not found (bench/README.md); the descriptors left open are this
        # measure's own temporary files.
        p = subprocess.Popen([GNU_TIME, "-f", "%M %U %S", "-o", usage.name] + cmd, env=full_env,
                             stdout=out if capture else subprocess.DEVNULL, stderr=err,
                             close_fds=False)
        _, status, _ = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t0
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        if p.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd[:2])} ... failed ({p.returncode}): "
                               f"{err.read().decode(errors='replace')[:2000]}")
        rss_kb, user, system = usage.read().split()[-3:]
        return (wall, float(user) + float(system), int(rss_kb),
                out.read() if capture else None)


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        h.update(f.read())
    return h.hexdigest()


def compare_outputs(series, a, b):
    """Whether the crop files written under prefixes a and b are the same."""
    same = differ = 0
    for n in sorted(series.rects):
        for ext in ("." + series.ext, ".jpg"):
            pa = os.path.join(series.dir, f"{a}ECRAN%02d{ext}" % n)
            pb = os.path.join(series.dir, f"{b}ECRAN%02d{ext}" % n)
            if os.path.exists(pa) and os.path.exists(pb) and sha256(pa) == sha256(pb):
                same += 1
            else:
                differ += 1
    return same, differ


def crop_sizes(series, prefix):
    """The bytes of picture 01's crop PNG and of every crop PNG of the series
    written under `prefix`; None when some are missing."""
    sizes = []
    for n in sorted(series.rects):
        p = os.path.join(series.dir, f"{prefix}ECRAN%02d.png" % n)
        if not os.path.exists(p):
            return None
        sizes.append(os.path.getsize(p))
    return [sizes[0], sum(sizes)] if sizes else None


def search_bench(series, build, repeats=31):
    cmd = [os.path.join(build, "bin", "bench_search"), series.sample()] + series.colour_args()
    _, _, _, out = run_once(cmd + [str(repeats)], capture=True)
    size, copy_ms, match_ms, none_ms, match_each_ms, none_each_ms = out.decode().split()
    return {"bytes": int(size), "memcpy": float(copy_ms), "match": float(match_ms),
            "none": float(none_ms), "match_each": float(match_each_ms),
            "none_each": float(none_each_ms)}


def search_formats(build, repeats=21):
    """The four searches on a 1920 x 1080 picture of each pixel format, AVX2 on and off:
    one list of cells (format, then four times in ms) per format."""
    cmd = [os.path.join(build, "bin", "bench_search"), "--formats", str(repeats)]
    _, _, _, out = run_once(cmd, capture=True)
    rows = [line.split(" | ") for line in out.decode().splitlines()[1:] if line.strip()]
    return [r for r in rows if len(r) == 5]


def wait_idle(limit_s, threshold=0.5):
    start = time.time()
    while load1() >= threshold and time.time() - start < limit_s:
        log(f"load {load1():.2f}: waiting for the machine to be idle ...")
        time.sleep(30)
    return load1() < threshold


# ----------------------------------------------------------------------------

def write_checksums(series_list, build, path):
    """Runs pivex-batch once on every series, one thread and default, and
    writes the SHA-256 of every crop file."""
    lines = []
    for s in series_list:
        for tool in tools_for(s, build, None, None, {})[:2]:
            for n in sorted(s.rects):
                for ext in ("." + s.ext, ".jpg"):
                    p = os.path.join(s.dir, "RgECRAN%02d%s" % (n, ext))
                    if os.path.exists(p):
                        os.remove(p)
            run_once(tool.command, tool.env)
            for n in sorted(s.rects):
                for ext in ("." + s.ext, ".jpg"):
                    name = "RgECRAN%02d%s" % (n, ext)
                    lines.append(f"{sha256(os.path.join(s.dir, name))}  {s.name}/{name}"
                                 f"  [{tool.key}]")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    log(f"{len(lines)} checksums written to {path}")


def phase_table(series_list, build, before, runs):
    """Milliseconds per picture of each step, medians of `runs` runs: the
    engine's steps (bench_phases, and the same program built from older
    sources when given) and the floor's. bench_phases times the BMP steps:
    on a PNG series only the floor's steps are taken."""
    programs = [("after", [os.path.join(build, "bin", "bench_phases")], {})]
    if before:
        programs.insert(0, ("before", [before], {}))
    programs.append(("floor", [os.path.join(build, "bin", "bench_floor")], {"FLOOR_PHASES": "1"}))
    lines = []
    all_programs = programs
    for s in series_list:
        table = {}
        programs = [p for p in all_programs if s.ext == "bmp" or p[0] == "floor"]
        for label, cmd, env in programs:
            samples = {}
            png = ["--png"] if s.ext == "png" else []
            for _ in range(runs):
                full_env = dict(os.environ, **env)
                os.sync()
                done = subprocess.run(cmd + png + [s.dir] + s.colour_args(), env=full_env,
                                      capture_output=True, text=True, check=True)
                text = done.stderr if label == "floor" else done.stdout
                for line in text.splitlines():
                    parts = line.split()
                    if len(parts) == 2:
                        samples.setdefault(parts[0], []).append(float(parts[1]))
            table[label] = {k: statistics.median(v) for k, v in samples.items()}
        steps = []
        for label, _, _ in programs:
            for step in table[label]:
                if step not in steps:
                    steps.append(step)
        lines.append(f"{s.name}, ms per picture (median of {runs} runs, one thread):")
        lines.append("")
        lines.append("| step | " + " | ".join(l for l, _, _ in programs) + " |")
        lines.append("|---|" + "---:|" * len(programs))
        for step in steps:
            cells = [f"{table[l][step]:.2f}" if step in table[l] else "" for l, _, _ in programs]
            lines.append(f"| {step} | " + " | ".join(cells) + " |")
        totals = [f"**{sum(table[l].values()):.2f}**" for l, _, _ in programs]
        lines.append("| total | " + " | ".join(totals) + " |")
        lines.append("")
    return "\n".join(lines)


def main():
    args = parse_args()
    try:
        return run(args)
    finally:
        if args.workdir:
            shutil.rmtree(os.path.abspath(args.workdir), ignore_errors=True)


def parse_args():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--slow-runs", type=int, default=3)
    ap.add_argument("--series", default=",".join(s.name for s in SERIES))
    ap.add_argument("--uhd-each", type=int, default=5,
                    help="pictures of the UHD series run with one convert each (scaled)")
    ap.add_argument("--wait-idle", type=int, default=0,
                    help="wait up to this many seconds for a load average below 0.5")
    ap.add_argument("--checksums", help="write the checksums of pivex-batch's output and stop")
    ap.add_argument("--workdir",
                    help="run the series from a copy in this folder, removed at the end "
                         "(default /dev/shm/pivex-bench-PID where /dev/shm exists)")
    ap.add_argument("--on-disk", action="store_true",
                    help="run the series where they are made, in bench/cache/")
    ap.add_argument("--measures", default=os.path.join(HERE, "results.json"),
                    help="where the measures go, as JSON, for bench/report_bench.py")
    ap.add_argument("--phases", action="store_true",
                    help="print the time of each step per picture, ours and the floor's, and stop")
    ap.add_argument("--phases-before", help="a bench_phases built from older sources, to compare")
    ap.add_argument("--near-limit", action="store_true",
                    help="measure the peak memory near the size limit only, print it and stop")
    ap.add_argument("--no-near-limit", action="store_true",
                    help="leave out the near-limit row (it writes 8 GiB to bench/cache/)")
    ap.add_argument("--mixed-sizes", action="store_true",
                    help="measure the peak memory on the mixed-size series only, print it and stop")
    ap.add_argument("--png", action="store_true",
                    help="measure the PNG series' rows alone (" + ", ".join(PNG_SERIES) + ")")
    ap.add_argument("--note", action="append", default=[],
                    help="a sentence for the report's notes (how the machine was, say)")
    ap.add_argument("--pivex-batch",
                    help="the pivex-batch to measure (default: the build's bin/pivex-batch)")
    args = ap.parse_args()
    if args.png:
        args.series = ",".join(PNG_SERIES)
    if not args.workdir and not args.on_disk and os.path.isdir("/dev/shm"):
        args.workdir = f"/dev/shm/pivex-bench-{os.getpid()}"
    return args


def run(args):
    global PIVEX_BATCH
    build = os.path.abspath(args.build)
    if args.pivex_batch:
        PIVEX_BATCH = os.path.abspath(args.pivex_batch)
    if args.near_limit:
        print(near_limit_table(*near_limit_peaks(build)))  # from report_bench
        return 0
    if args.mixed_sizes:
        print(mixed_sizes_table(*mixed_sizes_peaks(build)))
        return 0
    wanted = args.series.split(",")
    series_list = [s for s in SERIES if s.name in wanted]
    for s in series_list:
        ensure_series(s, build)
    if args.workdir:
        for s in series_list:
            use_workdir(s, os.path.abspath(args.workdir))
    if args.checksums:
        write_checksums(series_list, build, args.checksums)
        return 0
    if args.phases:
        print(phase_table(series_list, build, args.phases_before, args.runs))
        return 0

    convert = find_convert()
    pillow_py = find_pillow_python()
    notes = [
        "The series are synthetic screenshots (bench/MakeSeries.cpp): a wallpaper, a task bar and "
        "a window with text, a photo and buttons, whose four corners carry the marker colours; "
        "the window moves by a few pixels from picture to picture. Crops are about 1366 x 768 "
        "(FHD) and 2732 x 1536 (UHD).",
        "pivex-batch is given the four colours with --hg-colour and the like; the floor and the "
        "Pillow script search them themselves; ImageMagick is given the crop rectangles from the "
        "generator's manifest (it has no search of its own).",
        "ImageMagick 6 (Debian) writes BMP3 uncompressed and JPEG at quality 90, 4:2:0, float "
        "DCT, Huffman tables not optimised; it runs with its default OpenMP threads. Pillow has "
        "no float-DCT setting and uses libjpeg's default DCT.",
        "Peak memory is the maximum resident set as GNU time reports it (wait4's rusage of a "
        "process started by a small parent); for the per-picture ImageMagick mode, that of the "
        "largest `convert`.",
    ]
    if any(s.ext == "png" for s in series_list):
        notes.append(
            "png24 and png8 are the screenshots of fhd24 and fhd8 (same seeds, same manifest) as "
            "PNG files, 8-bit RGB and 8-bit palette, written with libspng at zlib level 6 with "
            "the filters chosen row by row for RGB and none for the palette (libpng's defaults). "
            "The floor decodes each whole with libspng into the PNG's own samples and writes the "
            "crop PNG as pivex-batch does (libspng for the chunks before the picture data, the "
            "engine's WritePngImageData for the filters and libdeflate's stream); "
            "ImageMagick writes PNG24: or PNG8: at -quality 65 (zlib level 6, adaptive filters for RGB); "
            "Pillow saves PNG with its defaults (level 6). The JPEG files are made as for BMP.")
    if "uhd24" in wanted and convert:
        notes.append(f"ImageMagick per picture on UHD runs on the first {args.uhd_each} "
                     "pictures and is scaled to the series.")
    _, sharp_said = sharp_node()
    if any(s.ext == "png" for s in series_list):
        notes.append(
            f"sharp: {sharp_said}. bench/node/sharp_crop.js is given the crop rectangles of the "
            "manifest (sharp has no search), starts every picture at once (Promise.all) with "
            f"UV_THREADPOOL_SIZE={CORES} (the cores) and writes each crop as PNG at compression "
            "level 6 with adaptive filters (libpng, zlib-ng inside sharp) and as JPEG at quality "
            "90, baseline, 4:2:0, Huffman tables not optimised (mozjpeg inside sharp, its default "
            "DCT). On png8 it writes RGB crops: it keeps no palette.")
    notes.extend(args.note)
    if not convert:
        notes.append("ImageMagick is not installed: its columns are empty.")
    if not pillow_py:
        notes.append("python3-pil / python3-numpy are missing: the Pillow column is empty.")

    if args.wait_idle and not wait_idle(args.wait_idle):
        log("the machine is still busy; measuring all the same")
    info = {"machine": machine(), "runs": args.runs, "slow_runs": args.slow_runs,
            "threads": THREADS, "sharp": sharp_said,
            "load_start": load1(), "available_bytes": available_bytes(),
            "when": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")}
    log(f"load average {info['load_start']:.2f}")

    all_tools = {s.name: tools_for(s, build, convert, pillow_py, {"uhd24": args.uhd_each})
                 for s in series_list}
    results = {s.name: {} for s in series_list}
    compared = {s.name: {} for s in series_list}

    # A first run of each: warms the page cache, makes the output files exist
    # (every program then replaces them), and checks the outputs.
    for s in series_list:
        for tool in all_tools[s.name]:
            log(f"{s.name}: first run of {tool.label}")
            run_once(tool.command, tool.env)
            results[s.name][tool.key] = (tool, Result())
            if tool.key == "floor" and "ours" in results[s.name]:
                compared[s.name][("pivex-batch", "the floor")] = compare_outputs(s, "Rg", "Floor")
    sizes = {}
    for s in series_list:
        if s.ext == "png":
            sizes[s.name] = {who: crop_sizes(s, prefix)
                             for who, prefix in (("pivex-batch", "Rg"), ("sharp", "Sh"))}
    # Whether the default and the single-threaded runs write the same bytes.
    for s in series_list:
        tools = {t.key: t for t in all_tools[s.name]}
        if "ours" not in tools:
            continue
        run_once(tools["ours1"].command, tools["ours1"].env)
        one = {n: sha256(os.path.join(s.dir, "RgECRAN%02d.jpg" % n)) for n in s.rects}
        one.update({-n: sha256(os.path.join(s.dir, "Rg" + s.picture(n))) for n in s.rects})
        run_once(tools["ours"].command, tools["ours"].env)
        two = {n: sha256(os.path.join(s.dir, "RgECRAN%02d.jpg" % n)) for n in s.rects}
        two.update({-n: sha256(os.path.join(s.dir, "Rg" + s.picture(n))) for n in s.rects})
        same = sum(1 for k in one if one[k] == two[k])
        compared[s.name][("pivex-batch", "itself at 1 thread")] = (same, len(one) - same)

    for r in range(args.runs):
        for s in series_list:
            # Each round starts with another program: the first one after the
            # series before ran slower and more spread than in any other
            # place, whichever it was.
            order = all_tools[s.name]
            order = order[r % len(order):] + order[:r % len(order)]
            for tool in order:
                if tool.slow and r >= args.slow_runs:
                    continue
                os.sync()  # no file data of the run before left to write back during this one
                wall, cpu, rss, out = run_once(tool.command, tool.env, capture=tool.inproc)
                res = results[s.name][tool.key][1]
                if tool.inproc:
                    res.extra.append(wall)
                    wall = float(out.split()[0])
                res.wall.append(wall)
                res.cpu.append(cpu)
                res.rss_kb.append(rss)
                log(f"run {r + 1}/{args.runs} {s.name} {tool.label}: {wall:.3f} s, "
                    f"{rss / 1024:.0f} MB")

    searches, peaks = {}, {}
    try:
        if not args.png:
            searches["_formats"] = search_formats(build)
    except (OSError, RuntimeError, ValueError) as e:
        log(f"search bench by pixel format: {e}")
    for s in series_list:
        try:
            if s.ext == "bmp":  # bench_search reads BMP files
                searches[s.name] = search_bench(s, build)
        except (OSError, RuntimeError, ValueError) as e:
            log(f"search bench on {s.name}: {e}")
        peaks[s.name] = {}
        if "ours" not in results[s.name]:
            continue
        # A series no longer than the short one has its bound checked only.
        folder = short_series(s) if SHORT_COUNT < s.count else None
        for key, label in (("ours", "default"), ("ours1", "-j 1")):
            tool = results[s.name][key][0]
            if folder is None:
                full = results[s.name][key][1].rss_kb
                peaks[s.name][label] = (max(full), None, statistics.median(full))
                continue
            cmd = tool.command[:-1] + [os.path.join(folder, s.picture(1))]
            # Like with like for the growth: the two series run in turns, as
            # many times each, their median peaks compared (with workers the
            # peak is met early and varies from run to run with the order
            # the pictures come in); the worst of every whole-series run for
            # the bound.
            fulls, shorts = [], []
            for _ in range(PEAK_PAIRS):
                fulls.append(run_once(tool.command, tool.env)[2])
                shorts.append(run_once(cmd, tool.env)[2])
            worst = max(results[s.name][key][1].rss_kb + fulls)
            peaks[s.name][label] = (worst, statistics.median(shorts), statistics.median(fulls))
        if folder is not None:
            shutil.rmtree(folder, ignore_errors=True)
    info["load_end"] = load1()

    if args.workdir:
        notes.append(f"The series were copied to {args.workdir} and every program read and wrote "
                     "there, so that the waits of this machine's disk (ext4 starts writing a "
                     "replaced file's data at once) stay out of the times.")
    else:
        notes.append("The series were read and written in bench/cache/ on this machine's disk; "
                     "replacing files there makes the writers wait for the disk now and then, "
                     "which shows in the spread.")
    # The rows of large BMP pictures are left out of a PNG-only run.
    near = mixed = None
    if not args.no_near_limit and not args.png:
        near = near_limit_peaks(build)
    if not args.png:
        mixed = mixed_sizes_peaks(build)
    measures = {
        "info": info,
        "series": [{"name": s.name, "decoded_bytes": s.decoded_bytes, "ext": s.ext,
                    "width": s.width, "height": s.height, "bits": s.bits, "count": s.count}
                   for s in series_list],
        "results": {name: {key: {"label": tool.label, "scale": tool.scale, "wall": r.wall,
                                 "cpu": r.cpu, "rss_kb": r.rss_kb}
                           for key, (tool, r) in tools.items()}
                    for name, tools in results.items()},
        "searches": searches,
        "peaks": peaks,
        "compared": {name: [[a, b, same, differ] for (a, b), (same, differ) in pairs.items()]
                     for name, pairs in compared.items()},
        "notes": notes,
        "near": {"decoded": near[0], "rows": near[1]} if near else None,
        "mixed": {"decoded": mixed[0], "rows": mixed[1]} if mixed else None,
        "short_count": SHORT_COUNT,
        "peak_pairs": PEAK_PAIRS,
        "crop_sizes": sizes,
    }
    with open(args.measures, "w") as f:
        json.dump(measures, f, indent=1)
        f.write("\n")
    log(f"measures written to {args.measures}; bench/report_bench.py makes the report")
    return 0


if __name__ == "__main__":
    sys.exit(main())
