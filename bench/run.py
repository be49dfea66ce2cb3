"""Runs every benchmark and prints one table of medians and ratios.

Each figure is measured against a reference in the same invocation, because the
machine is shared and noisy: in-process figures come from Google Benchmark with
repetitions in random interleaving, whole-process figures alternate subject and
reference run by run. Sections whose program has not been built are reported as
skipped rather than left out.

Usage: run.py --build DIR [--win-build DIR] [--fixtures DIR] [--runs N] [--only NAMES]
"""
import argparse
import glob
import json
import os
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(os.path.dirname(ROOT), "shared", "corpus")

rows = []  # (section, figure, subject, reference, ratio, target, verdict)
notes = []  # breakdowns printed under the table


def row(section, figure, subject, reference, ratio, target, met):
    verdict = "n/a" if met is None else ("met" if met else "NOT MET")
    shown = "-" if ratio is None else (f"{ratio:.2f}" if ratio >= 0.1 else f"{ratio:.4f}")
    rows.append((section, figure, subject, reference, shown, target, verdict))


def skipped(section, figure, why):
    rows.append((section, figure, "skipped: " + why, "-", "-", "-", "-"))


def fmt_time(seconds):
    if seconds >= 1:
        return f"{seconds:.3f} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.2f} ms"
    return f"{seconds * 1e6:.1f} us"


def exe(build, *parts):
    path = os.path.join(build, *parts)
    return path if os.path.exists(path) else None


def run_gbench(binary, fixtures, filt, runs, extra=()):
    out = subprocess.run(
        [binary, f"--benchmark_filter={filt}", f"--benchmark_repetitions={runs}",
         "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json", fixtures, *extra],
        check=True, capture_output=True, text=True).stdout
    medians, errors = {}, {}
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            errors[b["run_name"]] = b.get("error_message", "error")
        elif b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"] * scale[b["time_unit"]]
    return medians, errors


def time_processes(commands, runs, env=None, check=True):
    """Alternates the commands run by run; returns the median wall time of each."""
    times = [[] for _ in commands]
    for cmd in commands:  # warm the page cache and any lazy start-up once
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    for _ in range(runs):
        for i, cmd in enumerate(commands):
            start = time.perf_counter()
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=check, env=env)
            times[i].append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]


def section_read(args):
    binary = exe(args.build, "bench", "tarnwick-bench-read")
    if not binary:
        skipped("1 reading", "readImageMetadata / bare read", "tarnwick-bench-read not built")
        return
    corpus = [CORPUS] if os.path.isdir(CORPUS) else []
    medians, errors = run_gbench(binary, args.fixtures, "^(read|parts)/", args.runs, corpus)
    cases = [("a_webui_png", "(a) WebUI PNG 1024x1536", 1.3), ("b_big_png", "(b) 100 MiB PNG, texts after IDAT", 1.3),
             ("c_comfyui_png", "(c) ComfyUI PNG, 4 MiB prompt graph", None), ("d_jpeg", "(d) JPEG, UserComment", 1.3),
             ("d_webp", "(d) WebP, UserComment", 1.3),
             ("corpus_webui_webp", "corpus a1111-webui-exif.webp (98 KB)", None),
             ("corpus_forge_jpeg", "corpus forge-neo-exif.jpeg (162 KB)", None),
             ("corpus_webui_png", "corpus a1111-webui-itxt-ja.png (1.3 MB)", None)]
    for key, label, target in cases:
        subject, reference = medians.get(f"read/{key}/readImageMetadata"), medians.get(f"read/{key}/bare")
        if subject is None or reference is None:
            why = errors.get(f"read/{key}/readImageMetadata") or errors.get(f"read/{key}/bare") or "no result"
            if key.startswith("corpus_") and not corpus:
                why = f"no corpus folder {os.path.normpath(CORPUS)}"
            skipped("1 reading", label, why)
            continue
        ratio = subject / reference
        load, parse = medians.get(f"parts/{key}/readFileBytes"), medians.get(f"parts/{key}/readImageMetadataFromBytes")
        if load is not None and parse is not None:
            notes.append(f"1 reading {label}: readFileBytes {fmt_time(load)}, readers over the bytes in memory "
                         f"{fmt_time(parse)}")
        row("1 reading", label, f"readImageMetadata {fmt_time(subject)}", f"bare read {fmt_time(reference)}", ratio,
            f"<= {target:.2f}" if target else "none", ratio <= target if target else None)


def section_stealth(args):
    binary = exe(args.build, "bench", "tarnwick-bench-read")
    if not binary:
        skipped("8 stealth", "hidden bits / libspng decode", "tarnwick-bench-read not built")
        return
    medians, errors = run_gbench(binary, args.fixtures, "^stealth/", args.runs)
    # A PNG with hidden bits is read whole; one without gives up in the first
    # column's rows (120 of 1536), a small part of a full decode.
    cases = [("hidden", "(e) RGBA PNG 1024x1536, gzip infotext in the alpha bits", 0.6),
             ("plain", "(f) RGBA PNG 1024x1536 without hidden bits", 0.2)]
    for key, label, target in cases:
        subject = medians.get(f"stealth/{key}/readImageMetadataFromBytes")
        reference = medians.get(f"stealth/{key}/spngDecode")
        if subject is None or reference is None:
            why = errors.get(f"stealth/{key}/readImageMetadataFromBytes") or errors.get(f"stealth/{key}/spngDecode")
            skipped("8 stealth", label, why or "no result")
            continue
        ratio = subject / reference
        inflate = medians.get(f"stealth/{key}/zlibInflate")
        if inflate is not None:
            notes.append(f"8 stealth {label}: zlib inflate of the same IDAT {fmt_time(inflate)}, libspng's decode "
                         f"{fmt_time(reference)}, the stealth reader {fmt_time(subject)}")
        row("8 stealth", label, f"readImageMetadataFromBytes {fmt_time(subject)}",
            f"libspng decode to RGBA8 {fmt_time(reference)}", ratio, f"<= {target:.2f}", ratio <= target)
    # Only a C2PA manifest: the stealth check of (f), then the manifest, which
    # must add a small part of that check.
    subject, reference = medians.get("stealth/c2pa/readImageMetadataFromBytes"), medians.get("stealth/plain/readImageMetadataFromBytes")
    label = "(g) the picture of (f) with only a C2PA manifest (25 KB caBX)"
    if subject is None or reference is None:
        skipped("8 stealth", label, errors.get("stealth/c2pa/readImageMetadataFromBytes") or "no result")
    else:
        row("8 stealth", label, f"readImageMetadataFromBytes {fmt_time(subject)}",
            f"(f) without the manifest {fmt_time(reference)}", subject / reference, "<= 1.10", subject / reference <= 1.10)
    store = run_gbench(binary, args.fixtures, "^c2pa/", args.runs)[0].get("c2pa/store/readC2paProvenance")
    if store is not None:
        notes.append(f"8 stealth (g): the 25 KB manifest store alone, readC2paProvenance {fmt_time(store)}")


def section_bytes(args):
    """The bytes readImageMetadata reads, counted per file, against what the file holds."""
    section = "12 bytes read"
    binary = exe(args.build, "bench", "tarnwick-bench-bytes")
    if not binary:
        skipped(section, "bytes read per file", "tarnwick-bench-bytes not built")
        return
    big = os.path.join(args.fixtures, "big-text-after-idat.png")
    out = subprocess.run([binary, big], check=True, capture_output=True, text=True).stdout
    rec = json.loads(out.splitlines()[0])
    row(section, f"100 MiB PNG, texts after IDAT ({rec['size'] / 2**20:.0f} MiB)", f"{rec['read']:,} bytes read",
        "1 MiB", rec["read"] / 2**20, "<= 1.00", rec["read"] <= 2**20 and rec["info"])
    files = sorted(f for f in glob.glob(os.path.join(CORPUS, "*")) if not f.endswith((".tsv", ".md")))
    if not files:
        skipped(section, "corpus", f"no corpus folder {os.path.normpath(CORPUS)}")
        return
    recs = [json.loads(line) for line in subprocess.run([binary, *files], check=True, capture_output=True,
                                                         text=True).stdout.splitlines()]
    size = sum(r["size"] for r in recs)
    read = sum(r["read"] for r in recs)
    row(section, f"corpus, {len(recs)} files ({size / 1e6:.1f} MB)", f"{read:,} bytes read",
        f"{size:,} bytes held", read / size, "a few % (<= 0.05)", read / size <= 0.05)
    # Files whose information (or its absence) the readers settle without the
    # pixels: at most the bytes that are not image data, and 64 KiB.
    without = [r for r in recs if r["image_read"] == 0]
    over = [r for r in without if r["read"] > r["size"] - r["image"] + 64 * 1024]
    worst = max(without, key=lambda r: r["read"] / max(1, r["size"] - r["image"] + 64 * 1024))
    row(section, f"{len(without)} corpus files read without pixels: each <= non-image bytes + 64 KiB",
        f"{len(over)} over; closest {os.path.basename(worst['file'])} {worst['read']:,}",
        f"{worst['size'] - worst['image'] + 64 * 1024:,}", None, "0 over", not over)
    pixels = [r for r in recs if r["image_read"] > 0]
    notes.append(f"{section}: without pixels {sum(r['read'] for r in without):,} of {sum(r['size'] for r in without):,}"
                 f" bytes; the {len(pixels)} files decoded for hidden bits " +
                 ", ".join(f"{os.path.basename(r['file'])} {r['read']:,} of {r['size']:,} ({r['image_read']:,} image)"
                           for r in pixels))


def section_ifd0(args):
    binary = exe(args.build, "bench", "tarnwick-bench-read")
    label = "WebP, 512 IFD0 Make entries at one 4 MiB value"
    if not binary:
        skipped("13 IFD0", label, "tarnwick-bench-read not built")
        return
    medians, errors = run_gbench(binary, args.fixtures, "^ifd0/", args.runs)
    subject, reference = medians.get("ifd0/512/readImageMetadata"), medians.get("ifd0/1/readImageMetadata")
    if subject is None or reference is None:
        skipped("13 IFD0", label, next(iter(errors.values()), "no result"))
        return
    row("13 IFD0", label, f"readImageMetadata {fmt_time(subject)}", f"one entry {fmt_time(reference)}",
        subject / reference, "<= 4.00", subject / reference <= 4)


def section_json(args):
    binary = exe(args.build, "bench", "tarnwick-bench-read")
    graph = os.path.join(args.fixtures, "comfyui-prompt-4mib.json")
    if not binary:
        skipped("2 JSON", "parseJsonLimited / json.loads", "tarnwick-bench-read not built")
        return
    # Alternate the two in rounds so that a busy spell of the machine hits both.
    ours, theirs, corpus_times, errors = [], [], [], {}
    corpus = [CORPUS] if os.path.isdir(CORPUS) else []
    for _ in range(3):
        medians, errors = run_gbench(binary, args.fixtures, "^json/", args.runs, corpus)
        if "json/parseJsonLimited" in medians:
            ours.append(medians["json/parseJsonLimited"])
        if "json/corpus/parseJsonLimited" in medians:
            corpus_times.append(medians["json/corpus/parseJsonLimited"])
        py = json.loads(subprocess.run([sys.executable, os.path.join(ROOT, "bench", "json_loads.py"), graph,
                                        str(args.runs)], check=True, capture_output=True, text=True).stdout)
        theirs.append(py["median_s"])
    medians = {"json/parseJsonLimited": statistics.median(ours)} if ours else {}
    py["median_s"] = statistics.median(theirs)
    subject = medians.get("json/parseJsonLimited")
    if subject is None:
        skipped("2 JSON", "parseJsonLimited", errors.get("json/parseJsonLimited", "no result"))
        return
    mb = py["bytes"] / 1e6
    ratio = subject / py["median_s"]
    row("2 JSON", f"4 MiB ComfyUI graph ({py['bytes']} bytes)",
        f"parseJsonLimited {mb / subject:.1f} MB/s ({fmt_time(subject)})",
        f"json.loads {mb / py['median_s']:.1f} MB/s ({fmt_time(py['median_s'])})", ratio, "< 1.00 (faster)", ratio < 1.0)
    if not corpus:
        skipped("2 JSON", "the corpus's JSON texts", f"no corpus folder {os.path.normpath(CORPUS)}")
    elif corpus_times:
        row("2 JSON", "every JSON text of the corpus, one after the other",
            f"parseJsonLimited {fmt_time(statistics.median(corpus_times))}", "-", None, "none", None)


def section_cli(args):
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    files = sorted(f for f in glob.glob(os.path.join(CORPUS, "*")) if not f.endswith((".tsv", ".md")))
    if not info:
        skipped("3 command line", "tarnwick-info --json / exiftool -j", "tarnwick-info not built")
        return
    if not files:
        skipped("3 command line", "tarnwick-info --json / exiftool -j", f"no corpus folder {os.path.normpath(CORPUS)}")
        return
    if not shutil.which("exiftool"):
        skipped("3 command line", "tarnwick-info --json / exiftool -j", "exiftool not installed")
        return
    check = subprocess.run([info, "--json", *files], capture_output=True)
    if check.returncode not in (0, 1) or not check.stdout:
        skipped("3 command line", "tarnwick-info --json", f"exit {check.returncode}: {check.stderr[:200]!r}")
        return
    subject, reference = time_processes([[info, "--json", *files], ["exiftool", "-j", *files]], args.runs)
    ratio = subject / reference
    row("3 command line", f"{len(files)} corpus files, one process",
        f"tarnwick-info --json {fmt_time(subject)}", f"exiftool -j {fmt_time(reference)} ({1 / ratio:.1f}x)", ratio,
        "<= 0.05 (20x faster)", ratio <= 0.05)
    # One thread against the machine's plain copy of the same bytes: cat reads
    # every byte, the tool only the chunks it needs.
    subject, reference = time_processes([[info, "--json", "-j", "1", *files], ["cat", *files]], args.runs * 3)
    size = sum(os.path.getsize(f) for f in files)
    row("3 command line", f"{len(files)} corpus files ({size / 1e6:.0f} MB), one thread",
        f"tarnwick-info --json -j 1 {fmt_time(subject)}", f"cat {fmt_time(reference)}", subject / reference, "<= 1.00",
        subject <= reference)


# The generator files of the folder figure: the corpus images of 0.2-3 MB and
# the bench's JPEG, each written many times with 8 bytes of its image data
# changed, so every file is distinct while its metadata and structure stay.
# Smaller files are drawn more often, so the folder (about 4.5 GB) stays in the
# page cache of a 24 GB machine and the figure measures reading, not the disk.
FOLDER_FILES = 10_000
FOLDER_PER_SUBFOLDER = 500


def image_data_offset(data):
    """An offset inside the pixels of a PNG, WebP or JPEG file, or None."""
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        pos = 8
        while pos + 8 <= len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            if kind == b"IDAT" and length > 64:
                return pos + 8 + 16
            pos += 12 + length
    elif data[:4] == b"RIFF":
        pos = 12
        while pos + 8 <= len(data):
            kind, length = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
            if kind in (b"VP8 ", b"VP8L") and length > 64:
                return pos + 8 + 40
            pos += 8 + length + (length & 1)
    elif data[:2] == b"\xff\xd8":
        sos = data.find(b"\xff\xda")
        if sos > 0 and sos + 72 < len(data):
            return sos + 64
    return None


def write_folder(args):
    folder = os.path.join(args.fixtures, f"folder-{FOLDER_FILES}")
    stamp = os.path.join(folder, ".complete")
    sources = sorted(f for f in glob.glob(os.path.join(CORPUS, "*"))
                     if f.lower().endswith((".png", ".jpg", ".jpeg", ".webp")) and 200_000 <= os.path.getsize(f) <= 3_000_000)
    sources.append(os.path.join(args.fixtures, "webui-exif.jpg"))
    if os.path.exists(stamp):
        return folder, sources
    shutil.rmtree(folder, ignore_errors=True)
    contents = {f: open(f, "rb").read() for f in sources}
    # Draw file i from the sources in proportion to 1 / size, deterministically.
    weights = [1 / len(contents[f]) for f in sources]
    cumulative, total = [], 0.0
    for w in weights:
        total += w
        cumulative.append(total)
    for i in range(FOLDER_FILES):
        point = ((i * 0.6180339887498949) % 1.0) * total
        source = sources[next(k for k, c in enumerate(cumulative) if c >= point)]
        data = bytearray(contents[source])
        at = image_data_offset(data)
        if at is not None:
            data[at:at + 8] = bytes((i >> (7 * k)) & 0x7F for k in range(8))
        sub = os.path.join(folder, f"d{i // FOLDER_PER_SUBFOLDER:02d}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"{i:05d}{os.path.splitext(source)[1]}"), "wb") as out:
            out.write(data)
    open(stamp, "w").close()
    return folder, sources


def info_over_corpus(args, section, label):
    """The tarnwick-info of the build, or None once the figure is reported as skipped."""
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    if not info:
        skipped(section, label, "tarnwick-info not built")
        return None
    if not os.path.isdir(CORPUS):
        skipped(section, label, f"no corpus folder {os.path.normpath(CORPUS)}")
        return None
    return info


def section_folder(args):
    label = f"folder of {FOLDER_FILES:,} generator files, -r"
    info = info_over_corpus(args, "9 folder", label)
    if not info:
        return
    folder, sources = write_folder(args)
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, names in os.walk(folder) for f in names)
    subprocess.run(["cat"] + glob.glob(os.path.join(folder, "*", "*")), stdout=subprocess.DEVNULL)  # into the cache
    cores = os.cpu_count() or 1
    counts = sorted({1, 2, 4, 8, cores} - {n for n in (2, 4, 8) if n > cores})
    commands = [[info, "--json", "-r", "-j", str(n), folder] for n in counts]
    rounds = max(3, args.runs // 3)
    medians = time_processes(commands, rounds)
    rates = {n: FOLDER_FILES / t for n, t in zip(counts, medians)}
    notes.append(f"9 folder: {FOLDER_FILES} files in {FOLDER_FILES // FOLDER_PER_SUBFOLDER} sub-folders, "
                 f"{size / 1e9:.2f} GB, from {len(sources)} source files; " +
                 ", ".join(f"-j {n} {fmt_time(t)}" for n, t in zip(counts, medians)))
    single = rates[1]
    row("9 folder", f"{label}, -j 1", f"{single:,.0f} files/s ({fmt_time(medians[0])})", "-", None, "none", None)
    # Against the time N threads would take if they scaled perfectly: at most
    # 1 / 0.7 of it means at least 0.7 x N times the single-thread rate.
    for n, t in zip(counts[1:], medians[1:]):
        ideal = medians[0] / n
        row("9 folder", f"{label}, -j {n}", f"{rates[n]:,.0f} files/s ({fmt_time(t)})",
            f"-j 1 time / {n} = {fmt_time(ideal)}", t / ideal, "<= 1.43 (0.7 x N)", t / ideal <= 1 / 0.7)
    if not shutil.which("exiftool"):
        skipped("9 folder", "exiftool -r -j", "exiftool not installed")
        return
    # exiftool takes minutes over the folder; one run is its figure.
    start = time.perf_counter()
    subprocess.run(["exiftool", "-r", "-j", "-q", "-q", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    exif_rate = FOLDER_FILES / (time.perf_counter() - start)
    best = max(counts, key=lambda n: rates[n])
    ratio = exif_rate / rates[best]
    row("9 folder", f"{label}, best -j ({best}) against exiftool -r -j", f"{rates[best]:,.0f} files/s",
        f"exiftool {exif_rate:,.1f} files/s ({rates[best] / exif_rate:.0f}x)", ratio, "<= 0.025 (40x faster)",
        ratio <= 0.025)


# The tree figure: the image files of the corpus copied 40 times, one folder
# per copy, as a folder of real generator files of every kind (the stealth
# PNGs whose pixels are decoded among them).
TREE_COPIES = 40


def write_tree(args):
    sources = sorted(f for f in glob.glob(os.path.join(CORPUS, "*")) if not f.endswith((".tsv", ".md")))
    tree = os.path.join(args.fixtures, f"corpus-x{TREE_COPIES}")
    stamp = os.path.join(tree, ".complete")
    if not os.path.exists(stamp):
        shutil.rmtree(tree, ignore_errors=True)
        for k in range(TREE_COPIES):
            copy = os.path.join(tree, f"copy{k:02d}")
            os.makedirs(copy)
            for f in sources:
                shutil.copyfile(f, os.path.join(copy, os.path.basename(f)))
        open(stamp, "w").close()
    return tree, len(sources) * TREE_COPIES


def processors_to_be_had(count):
    """How many processors `count` CPU-bound processes started at once keep busy: on a shared
    machine, the most any run of this session can get, whatever the program."""
    spin = [sys.executable, "-c", "sum(range(30_000_000))"]
    before, start = resource.getrusage(resource.RUSAGE_CHILDREN), time.perf_counter()
    for p in [subprocess.Popen(spin) for _ in range(count)]:
        p.wait()
    wall, after = time.perf_counter() - start, resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return f"{count} spinning processes {cpu:.2f} CPU s in {fmt_time(wall)} ({cpu / wall:.1f} CPUs busy)"


def section_tree(args):
    label = f"corpus x {TREE_COPIES}"
    info = info_over_corpus(args, "10 tree", label)
    if not info:
        return
    tree, count = write_tree(args)
    subprocess.run(["cat"] + glob.glob(os.path.join(tree, "*", "*")), stdout=subprocess.DEVNULL)  # into the cache
    cores = os.cpu_count() or 1
    need = 0.5 * min(8, cores)
    commands = [[info, "--json", "-r", "-j", "1", tree], [info, "--json", "-r", "-j", str(cores), tree]]
    load_before = os.getloadavg()[0]
    single_t, all_t, eight_t = time_processes(commands + [[info, "--json", "-r", "-j", "8", tree]], args.runs)
    # The processors the runs got: on a shared machine the scheduler gives a
    # busy session its share, whatever the number of threads.
    busy = []
    for cmd in commands:
        before, start = resource.getrusage(resource.RUSAGE_CHILDREN), time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
        wall, after = time.perf_counter() - start, resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        busy.append(f"{cpu:.2f} CPU s in {fmt_time(wall)} ({cpu / wall:.1f} CPUs busy)")
    notes.append(f"10 tree: load average {load_before:.1f} before the runs, {os.getloadavg()[0]:.1f} after; "
                 f"-j 1 {busy[0]}, -j {cores} {busy[1]}; -j 8 {fmt_time(eight_t)} ({single_t / eight_t:.1f} x -j 1); "
                 f"the processors this session gets: {processors_to_be_had(cores)}")
    single, every = count / single_t, count / all_t
    row("10 tree", f"{label} ({count:,} files), -j 1", f"{single:,.0f} files/s ({fmt_time(single_t)})", "-", None,
        "none", None)
    # One thread against the machine's plain copy of the same bytes, as for the
    # corpus in section 3: cat reads every byte, the tool walks the folders and
    # reads only what its readers need.
    files = sorted(glob.glob(os.path.join(tree, "*", "*")))
    walk_t, cat_t = time_processes([[info, "--json", "-r", "-j", "1", tree], ["cat", *files]], args.runs)
    size = sum(os.path.getsize(f) for f in files)
    row("10 tree", f"{label} ({size / 1e6:,.0f} MB), -j 1 against cat", f"tarnwick-info -r -j 1 {fmt_time(walk_t)}",
        f"cat {fmt_time(cat_t)}", walk_t / cat_t, "<= 1.00", walk_t <= cat_t)
    # Against the time at the rate asked for: 0.5 x min(8, cores) x the rate of one thread.
    wanted_t = single_t / need
    row("10 tree", f"{label} ({count:,} files), -j {cores}", f"{every:,.0f} files/s ({fmt_time(all_t)}, "
        f"{every / single:.1f} x -j 1)", f"-j 1 rate x {need:g} = {single * need:,.0f} files/s ({fmt_time(wanted_t)})",
        all_t / wanted_t, f"<= 1.00 (>= {need:g} x -j 1)", all_t <= wanted_t)
    if not shutil.which("exiftool"):
        skipped("10 tree", "exiftool -r -j", "exiftool not installed")
        return
    # exiftool takes half a minute over the tree; one run is its figure.
    start = time.perf_counter()
    subprocess.run(["exiftool", "-r", "-j", "-q", "-q", tree], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    exif_t = time.perf_counter() - start
    row("10 tree", f"{label}, -j {cores} against exiftool -r -j", f"tarnwick-info {fmt_time(all_t)}",
        f"exiftool {fmt_time(exif_t)} ({exif_t / all_t:.0f}x)", all_t / exif_t, "<= 0.025 (40x faster)",
        all_t / exif_t <= 0.025)


# The slow-file figure: one PNG whose hidden text must be decoded from its
# pixels first in a folder of quick files. With every thread free to go past
# it, the run takes about as long as that one file.
SLOW_QUICK_FILES = 400


def section_slow(args):
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    slow = os.path.join(args.fixtures, "stealth-1024x1536.png")
    quick = os.path.join(args.fixtures, "webui-exif.jpg")
    label = f"1 stealth PNG 1024x1536, then {SLOW_QUICK_FILES} JPEGs"
    if not info:
        skipped("11 slow file", label, "tarnwick-info not built")
        return
    folder = os.path.join(args.fixtures, "slow-among-quick")
    if not os.path.isdir(folder):
        os.makedirs(folder)
        shutil.copyfile(slow, os.path.join(folder, "0-slow.png"))
        for i in range(SLOW_QUICK_FILES):
            shutil.copyfile(quick, os.path.join(folder, f"q{i:03d}.jpg"))
    cores = os.cpu_count() or 1
    mixed_t, alone_t, single_t = time_processes([[info, "--json", "-j", str(cores), folder],
                                                 [info, "--json", "-j", "1", os.path.join(folder, "0-slow.png")],
                                                 [info, "--json", "-j", "1", folder]], args.runs)
    notes.append(f"11 slow file: the same folder on one thread {fmt_time(single_t)}")
    row("11 slow file", f"{label}, -j {cores}", f"tarnwick-info {fmt_time(mixed_t)}",
        f"the stealth PNG alone {fmt_time(alone_t)}", mixed_t / alone_t, "<= 1.50 (close to it)", mixed_t / alone_t <= 1.5)


def section_preview(args):
    binary = exe(args.build, "bench", "tarnwick-bench-decode")
    webp = os.path.join(args.fixtures, "still-4000x4000.webp")
    if not binary:
        skipped("4 WebP preview", "decodeImage 320 / dwebp", "tarnwick-bench-decode not built")
        return
    if not shutil.which("dwebp"):
        skipped("4 WebP preview", "decodeImage 320 / dwebp", "dwebp not installed")
        return
    # The in-process decode of the 320-pixel preview, file read included,
    # against dwebp doing the same job as a whole process (start, read, scaled
    # decode, writing a 320 x 320 PAM); alternated in rounds. -scale is the
    # older name of -resize, which this dwebp lists in its help.
    out = os.path.join(tempfile.gettempdir(), "tarnwick-bench-dwebp.pam")
    ours, theirs, errors = [], [], {}
    for _ in range(3):
        medians, errors = run_gbench(binary, args.fixtures, "^decode/still_4000/", args.runs)
        if "decode/still_4000/decodeImage_320" in medians:
            ours.append(medians["decode/still_4000/decodeImage_320"])
        theirs += time_processes([["dwebp", webp, "-scale", "320", "320", "-pam", "-o", out]], args.runs)
    if not ours:
        skipped("4 WebP preview", "decodeImage 320", errors.get("decode/still_4000/decodeImage_320", "no result"))
        return
    subject, reference = statistics.median(ours), statistics.median(theirs)
    ratio = subject / reference
    row("4 WebP preview", "4000x4000 still WebP to 320x320",
        f"decodeImage {fmt_time(subject)}", f"dwebp -scale {fmt_time(reference)}", ratio, "<= 1.10", ratio <= 1.1)


def section_memory(args):
    binary = exe(args.build, "bench", "tarnwick-bench-peak")
    if not binary:
        skipped("7 peak memory", "reading (b), preview of the largest WebP", "tarnwick-bench-peak not built")
        return
    cases = [("read", "big-text-after-idat.png", "(b) readImageMetadata"),
             ("preview", "still-16383x16383.webp", "decodeImage 320 of 16383x16383 WebP")]
    for mode, name, label in cases:
        path = os.path.join(args.fixtures, name)
        if not os.path.exists(path):
            skipped("7 peak memory", label, f"{name} not written (fixtures --huge)")
            continue
        peaks = []
        for _ in range(max(3, args.runs // 3)):
            res = subprocess.run([binary, mode, path], capture_output=True, text=True)
            if res.returncode != 0:
                skipped("7 peak memory", label, res.stderr.strip()[:200])
                break
            peaks.append(json.loads(res.stdout))
        else:
            growth = statistics.median(p["peak_kib"] - p["baseline_kib"] for p in peaks) * 1024
            size = peaks[0]["file_bytes"]
            mib = 1024 * 1024
            if mode == "read":
                bound = size + 3 * 4 * mib
                target = f"<= file + 3 x 4 MiB = {bound / mib:.1f} MiB"
            else:
                bound = 256 * mib + 128 * mib
                target = "<= 256 MiB pixels + 128 MiB file"
            row("7 peak memory", label, f"peak growth {growth / mib:.1f} MiB", f"file {size / mib:.1f} MiB",
                growth / size, target, growth <= bound)


JSON_BOMBS = ["numbers", "empty-arrays", "repeated-keys", "empty-objects", "escapes"]
JSON_BOMB_BOUND = 64 * 1024 * 1024


def peak_rss_kib(command):
    """The largest resident size of `command`, run alone in a fresh process."""
    probe = ("import resource, subprocess, sys; "
             "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True); "
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", probe, *command], check=True, capture_output=True,
                              text=True).stdout)


def section_json_memory(args):
    """A few kilobytes of PNG whose zTXt inflates to the largest JSON text the readers take."""
    binary = exe(args.build, "bench", "tarnwick-bench-peak")
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    mib = 1024 * 1024
    if not binary:
        skipped("7 peak memory", "JSON bombs", "tarnwick-bench-peak not built")
    else:
        for shape in JSON_BOMBS:
            path = os.path.join(args.fixtures, f"json-bomb-{shape}.png")
            label = f"JSON bomb {shape}: 4 Mi-unit zTXt prompt, readImageMetadata"
            if not os.path.exists(path):
                skipped("7 peak memory", label, "not written (fixtures too old)")
                continue
            peaks = []
            for _ in range(max(3, args.runs // 3)):
                res = subprocess.run([binary, "read", path], capture_output=True, text=True)
                if res.returncode != 0:
                    skipped("7 peak memory", label, res.stderr.strip()[:200] or "no text read")
                    break
                peaks.append(json.loads(res.stdout))
            else:
                growth = statistics.median(p["peak_kib"] - p["baseline_kib"] for p in peaks) * 1024
                text_bytes = 2 * 4 * mib  # the text in UTF-16
                row("7 peak memory", label, f"peak growth {growth / mib:.1f} MiB",
                    f"file {peaks[0]['file_bytes'] / 1024:.1f} KiB, text {text_bytes / mib:.0f} MiB in UTF-16",
                    growth / text_bytes, "<= 64 MiB", growth <= JSON_BOMB_BOUND)
    bombs = sorted(glob.glob(os.path.join(args.fixtures, "json-bombs", "*.png")))
    label = f"{len(bombs)} numbers bombs, tarnwick-info --json -j 6"
    if not info or not bombs:
        skipped("7 peak memory", label, "tarnwick-info not built" if not info else "json-bombs/ not written")
        return
    peaks = [peak_rss_kib([info, "--json", "-j", "6", *bombs]) for _ in range(max(3, args.runs // 3))]
    peak = statistics.median(peaks) * 1024
    bound = 6 * JSON_BOMB_BOUND
    row("7 peak memory", label, f"peak resident {peak / mib:.1f} MiB", "-", None, "<= 6 x 64 MiB", peak <= bound)


def section_record_memory(args):
    """Records far larger than the held-output budget: 36 PNGs of 4 KB, each a 126 MB JSON record."""
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    folder = os.path.join(args.fixtures, "control-bombs")
    label = "36 control-character bombs, tarnwick-info peak"
    if not info or not os.path.isdir(folder):
        skipped("7 peak memory", label, "tarnwick-info not built" if not info else "control-bombs/ not written")
        return
    mib = 1024 * 1024
    # JSON escapes each control character to six bytes (126 MB a record), the readable block to four.
    for form, options in (("--json", ["--json"]), ("readable", [])):
        peaks = {1: [], 15: []}
        load = [os.getloadavg()[0]]
        # Alternated, so that both see the same machine.
        for _ in range(args.runs):
            for jobs in peaks:
                peaks[jobs].append(peak_rss_kib([info, *options, "-j", str(jobs), folder]) * 1024)
        load.append(os.getloadavg()[0])
        one, many = statistics.median(peaks[1]), statistics.median(peaks[15])
        row("7 peak memory", f"{label} ({form}), -j 15 against -j 1", f"-j 15 {many / mib:.1f} MiB",
            f"-j 1 {one / mib:.1f} MiB", many / one, "<= 2.00", many <= 2 * one)
        notes.append(f"record memory ({form}): load average {load[0]:.1f} before, {load[1]:.1f} after")
    # The same files indexed: one image's read and stored texts against the whole folder's.
    work = tempfile.mkdtemp(prefix="record-memory-bench-")
    one = os.path.join(work, "one")
    os.makedirs(one)
    shutil.copy(os.path.join(folder, "00.png"), one)
    peaks = {"one file, -j 1": [], "-j 1": [], "-j 15": []}
    load = [os.getloadavg()[0]]
    for run in range(args.runs):
        for name, tree, jobs in (("one file, -j 1", one, 1), ("-j 1", folder, 1), ("-j 15", folder, 15)):
            db = os.path.join(work, f"{run}-{jobs}-{len(peaks[name])}.sqlite")
            peaks[name].append(peak_rss_kib([info, "--index", "--db", db, "-j", str(jobs), tree]) * 1024)
            os.remove(db)
    load.append(os.getloadavg()[0])
    shutil.rmtree(work, ignore_errors=True)
    alone = statistics.median(peaks["one file, -j 1"])
    single, many = statistics.median(peaks["-j 1"]), statistics.median(peaks["-j 15"])
    row("7 peak memory", "36 control-character bombs, --index -j 15 against -j 1", f"-j 15 {many / mib:.1f} MiB",
        f"-j 1 {single / mib:.1f} MiB", many / single, "<= 2.00", many <= 2 * single)
    row("7 peak memory", "36 control-character bombs, --index -j 1 against one of them", f"{single / mib:.1f} MiB",
        f"one file {alone / mib:.1f} MiB", single / alone, "none", None)
    notes.append(f"record memory (--index): load average {load[0]:.1f} before, {load[1]:.1f} after")


def wine_path(path):
    """The host path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_run_lines(args, exe_path, *extra):
    """Every result line of a Wine benchmark program."""
    env = dict(os.environ, build_dir=os.path.abspath(args.win_build))
    res = subprocess.run(["bash", os.path.join(ROOT, "tools", "wine-exec.sh"), exe_path, *extra],
                         capture_output=True, text=True, env=env, timeout=1800)
    lines = [l for l in res.stdout.splitlines() if l.startswith("{")]
    if res.returncode != 0 or not lines:
        raise RuntimeError(f"exit {res.returncode}: {(res.stderr or res.stdout).strip()[-300:]}")
    return lines


def wine_run(args, exe_path, *extra):
    return json.loads(wine_run_lines(args, exe_path, *extra)[-1])


def section_wine(args):
    if not args.win_build:
        skipped("5/6 Wine", "openImage, scanLibrary", "no Windows build given (--win-build)")
        return
    cases = [
        ("tarnwick-bench-open.exe", "5 open under Wine", "typical PNG: openImage to handled WMU_LOAD_RESULT + repaint",
         1.2, [wine_path(os.path.join(args.fixtures, "webui-1024x1536.png"))]),
        ("tarnwick-bench-scan.exe", "6 library under Wine", "scanLibrary of 10,000 favorites", 1.5, []),
    ]
    for name, section, label, target, extra in cases:
        path = exe(args.win_build, "bench", name)
        if not path:
            skipped(section, label, f"{name} not built")
            continue
        try:
            res = wine_run(args, path, str(args.runs), *extra)
        except Exception as e:  # a failing Wine program is reported, not hidden
            skipped(section, label, str(e))
            continue
        ratio = res["subject_s"] / res["reference_s"]
        if "read_parse_dropped_s" in res:
            notes.append(f"{section}: readFavoriteFile of every file {fmt_time(res['read_parse_dropped_s'])} with the "
                         f"records dropped, {fmt_time(res['read_parse_kept_s'])} with them kept in a list")
        row(section, label, f"{res['subject']} {fmt_time(res['subject_s'])}",
            f"{res['reference']} {fmt_time(res['reference_s'])}", ratio, f"<= {target:.2f}", ratio <= target)


def section_favorites(args):
    """The favorites tab under Wine: absolute targets, not ratios."""
    section = "8 favorites under Wine"
    if not args.win_build:
        skipped(section, "search keystroke, category switch", "no Windows build given (--win-build)")
        return
    path = exe(args.win_build, "bench", "tarnwick-bench-favorites.exe")
    if not path:
        skipped(section, "search keystroke, category switch", "tarnwick-bench-favorites.exe not built")
        return
    try:
        res = wine_run(args, path, str(args.runs))
    except Exception as e:  # a failing Wine program is reported, not hidden
        skipped(section, "search keystroke, category switch", str(e))
        return
    target = 0.050
    fill = f"row-by-row fill of 10,000 rows {fmt_time(res['row_by_row_fill_s'])}"
    row(section, "10,000 favorites: keystroke in the search box to the list painted",
        f"{fmt_time(res['subject_s'])} (max {fmt_time(res['keystroke_max_s'])})", fill, None,
        "<= 50 ms", res["subject_s"] <= target)
    row(section, "10,000 favorites in 20 categories: category switch to the list painted",
        f"{fmt_time(res['category_s'])} (max {fmt_time(res['category_max_s'])})", fill, None,
        "<= 50 ms", res["category_s"] <= target)
    notes.append(f"{section}: filter and sort alone {fmt_time(res['filter_sort_s'])}, one new row count for the "
                 f"virtual list {fmt_time(res['set_item_count_s'])}, list repaint {fmt_time(res['list_repaint_s'])}, "
                 f"first showing (scan of 10,000 files) {fmt_time(res['first_showing_s'])}; rows per letter typed "
                 f"{res['rows_per_letter']}")


BROWSE_HELD_IMAGES = 200  # as bench/browse_bench_win.cpp holds the key


def section_browse(args):
    """Stepping through a folder in the window under Wine: one program, three figures."""
    section = "14 browsing under Wine"
    labels = ["step to a read-ahead neighbour (1024x1536 PNG)", "listing a folder of 10,000 images",
              "Right held through 200 images of 1024x1536"]
    if not args.win_build:
        for label in labels:
            skipped(section, label, "no Windows build given (--win-build)")
        return
    path = exe(args.win_build, "bench", "tarnwick-bench-browse.exe")
    if not path:
        for label in labels:
            skipped(section, label, "tarnwick-bench-browse.exe not built")
        return
    image = wine_path(os.path.join(args.fixtures, "webui-1024x1536.png"))
    results = {}
    for part, label in zip(["step", "listing", "hold"], labels):
        try:
            results[part] = wine_run(args, path, str(args.runs), image, part)
        except Exception as e:  # a failing Wine program is reported, not hidden
            skipped(section, label, str(e))
    if "step" in results:
        res = results["step"]
        ratio = res["subject_s"] / res["reference_s"]
        row(section, labels[0], f"key to painted {fmt_time(res['subject_s'])}",
            f"cold open to painted {fmt_time(res['reference_s'])}", ratio, "<= 0.50", ratio <= 0.5)
    if "listing" in results:
        res = results["listing"]
        ratio = res["subject_s"] / res["reference_s"]
        row(section, labels[1], f"loading thread, asked to held {fmt_time(res['subject_s'])}",
            f"FindFirstFileW loop + sort {fmt_time(res['reference_s'])}", ratio, "<= 1.50", ratio <= 1.5)
        longest = res["null_longest_s"]
        row(section, "WM_NULL answered while 10,000 images are listed", f"longest {fmt_time(longest)}",
            f"{res['null_probes']} probes", None, "<= 50 ms", longest <= 0.050)
        notes.append(f"{section}: listImageFolder called on the interface thread {fmt_time(res['direct_s'])}, the "
                     f"change notification {fmt_time(res['watch_s'])}; the listing with the WM_NULL probe beside it "
                     f"{fmt_time(res['probed_listing_s'])}")
    if "hold" in results:
        res = results["hold"]
        after = res["subject_s"]
        row(section, labels[2], f"release to the last painted {fmt_time(after)}",
            f"key held {fmt_time(res['reference_s'])}", None, "<= 1 s", after <= 1.0)
        mib = 1024 * 1024
        growth = (res["working_set_peak"] - res["working_set_start"]) / mib
        budget = res["budget"] / mib
        row(section, "working set while Right is held through 200 images",
            f"peak {res['working_set_peak'] / mib:.1f} MiB (+{growth:.1f}), end {res['working_set_end'] / mib:.1f} MiB",
            f"start {res['working_set_start'] / mib:.1f} MiB", None,
            f"growth <= read-ahead budget {budget:.0f} MiB", growth <= budget)
        notes.append(f"{section}: images shown on the way while Right was held (median of runs) "
                     f"{res['images_shown_on_the_way']:.0f} of {BROWSE_HELD_IMAGES}")


ARCHIVE_FILES = 100_000
# One query of each kind the index answers, with the word's share of the images.
ARCHIVE_QUERIES = [("a word", ["lantern"]), ("a phrase", ['"cat ears"']), ("a field term", ["prompt:lantern"]),
                   ("a KEY=VALUE term", ["Sampler=DDIM", "steps=28"]), ("a two-character Japanese word", ["猫耳"]),
                   ("a negation", ["armor", "-lowres"])]


def section_archive(args):
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    if not info:
        skipped("12 archive", "--index / --search", "tarnwick-info not built")
        return
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    import archive_tree
    count = ARCHIVE_FILES if not args.archive_files else args.archive_files
    folder, text_bytes = archive_tree.write_tree(args.fixtures, count)
    cores = os.cpu_count() or 1
    work = tempfile.mkdtemp(prefix="archive-bench-")
    db = os.path.join(work, "archive.sqlite")

    def fresh_index():
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(db + suffix):
                os.remove(db + suffix)
        start = time.perf_counter()
        subprocess.run([info, "--index", "--db", db, "-j", str(cores), folder], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start

    def json_read():
        start = time.perf_counter()
        subprocess.run([info, "-r", "--json", "-j", str(cores), folder], check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start

    for sub in sorted(glob.glob(os.path.join(folder, "d*"))):  # into the cache, a folder at a time
        subprocess.run(["cat"] + glob.glob(os.path.join(sub, "*")), stdout=subprocess.DEVNULL)
    rounds = max(3, args.runs // 3)
    index_times, json_times = [], []
    for _ in range(rounds):  # alternated, the machine being shared
        json_times.append(json_read())
        index_times.append(fresh_index())
    t_index, t_json = statistics.median(index_times), statistics.median(json_times)
    label = f"{count:,} WebUI PNGs, -j {cores}"
    row("12 archive", f"--index of a fresh tree ({label})", f"{count / t_index:,.0f} files/s ({fmt_time(t_index)})",
        f"-r --json {count / t_json:,.0f} files/s ({fmt_time(t_json)})", t_json / t_index, ">= 0.3 (of the rate)",
        t_json / t_index >= 0.3)

    again = time_processes([[info, "--index", "--db", db, folder]], args.runs)[0]
    row("12 archive", "--index again, tree unchanged", fmt_time(again), f"fresh --index {fmt_time(t_index)}",
        t_index / again, ">= 20 (times faster)", t_index / again >= 20)

    size = sum(os.path.getsize(db + s) for s in ("", "-wal") if os.path.exists(db + s))
    row("12 archive", "index file against the generation text it holds", f"{size / 1e6:,.1f} MB",
        f"text {text_bytes / 1e6:,.1f} MB", size / text_bytes, "<= 4", size / text_bytes <= 4)

    # The reference: what a search costs without an index, a grep over the records.
    jsonl = os.path.join(work, "records.jsonl")
    with open(jsonl, "wb") as out:
        subprocess.run([info, "-r", "--json", "-j", str(cores), folder], check=True, stdout=out)
    for kind, words in ARCHIVE_QUERIES:
        search = [info, "--search", "--db", db, "--"] + words
        hits = subprocess.run(search, capture_output=True).stdout.count(b"\n")
        # -a: a record may hold bytes that are not UTF-8, after which grep would
        # take the file for binary. Its output goes through a pipe: GNU grep
        # writing to /dev/null stops at the first match.
        grep = ["sh", "-c", 'grep -a -c -F -i -e "$1" "$2" | cat', "grep", words[-1].strip('"-'), jsonl]
        mine, ref = time_processes([search[:4] + ["-0"] + search[4:], grep], args.runs, check=False)
        row("12 archive", f"--search, {kind}: {' '.join(words)} ({hits:,} hits)", fmt_time(mine),
            f"grep -c over the records {fmt_time(ref)}", mine / ref, "<= 50 ms (whole process)", mine <= 0.050)
    archive_query_forms(info, db, args.runs)
    shutil.rmtree(work, ignore_errors=True)


def pasted_prompt():
    """A negative prompt of 60 tags pasted as the query, each word ending in a comma."""
    import archive_tree
    return [t + "," for t in (archive_tree.NEGATIVE + archive_tree.TAGS)[:60]]


def archive_query_forms(info, db, runs):
    """Every query form within the bound, not only the common ones: the forms a
    user tries that the index answers least directly, whole process, beside the
    same-run reference each target names."""
    search = [info, "--search", "--db", db, "-0", "--"]

    def timed(*commands):
        return time_processes([search[:5] + c[0] + search[5:] + c[1] for c in commands], runs, check=False)

    def hits(words):
        return subprocess.run(search[:5] + search[5:] + words, capture_output=True).stdout.count(b"\0")

    pasted = pasted_prompt()
    for kind, words in [("a lone negation", ["-lowres"]), ("a lone negation the index cannot answer exactly", ["-bensulo"]),
                        ("one letter", ["a"])]:
        mine, ref = timed(([], words), ([], ["lantern"]))
        row("12 archive", f"--search, {kind}: {' '.join(words)} ({hits(words):,} hits)", fmt_time(mine),
            f"a word: lantern {fmt_time(ref)}", mine / ref, "<= 50 ms (whole process)", mine <= 0.050)
    mine, ref = timed(([], pasted), ([], ["lantern"]))
    row("12 archive", f"--search, a pasted negative prompt of 60 tags ({hits(pasted):,} hits)", fmt_time(mine),
        f"a word: lantern {fmt_time(ref)}", mine / ref, "<= 100 ms (whole process)", mine <= 0.100)
    mine, ref = timed(([], ["lantern"] * 10_000), ([], ["lantern"]))
    row("12 archive", "--search, 10,000 repeated words: lantern x 10,000", fmt_time(mine),
        f"one word {fmt_time(ref)}", mine / ref, "<= 2 (times one word)", mine / ref <= 2)
    for words in (["a"], ["-lowres"], pasted, ["lantern"]):
        shown = " ".join(words) if len(words) == 1 else "the pasted negative prompt"
        mine, ref = timed((["--limit", "50"], words), ([], words))
        row("12 archive", f"--search --limit 50, {shown}", fmt_time(mine), f"without a limit {fmt_time(ref)}", mine / ref,
            "<= 0.3 (of the unlimited)" if words == ["a"] else "-", mine / ref <= 0.3 if words == ["a"] else None)


ARCHIVE_1M_FILES = 1_000_000


def archive_query_words():
    """Every query form of the archive's benchmarks, as (kind, words)."""
    return ARCHIVE_QUERIES + [("a lone negation", ["-lowres"]),
                              ("a lone negation the index cannot answer exactly", ["-bensulo"]),
                              ("one letter", ["a"]), ("a pasted negative prompt of 60 tags", pasted_prompt()),
                              ("10,000 repeated words", ["lantern"] * 10_000)]


def section_archive_1m(args):
    """--search over a user's whole history, 1,000,000 images: every query form
    with --limit 50 against its bound, beside the same search without a limit.
    Opt-in (--only archive-1m): the tree is written once (about 4 GB on disk,
    a minute) and indexed once into the fixture folder (minutes), then kept."""
    section = "27 archive, 1,000,000"
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    if not info:
        skipped(section, "--search --limit 50", "tarnwick-info not built")
        return
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    import archive_tree
    kept = os.path.exists(os.path.join(args.fixtures, f"archive-{ARCHIVE_1M_FILES}", ".complete"))
    start = time.perf_counter()
    folder, _ = archive_tree.write_tree(args.fixtures, ARCHIVE_1M_FILES)
    written = time.perf_counter() - start
    db = folder + ".sqlite"
    start = time.perf_counter()
    # Kept between runs; --index brings a kept one up to date (an unchanged
    # tree costs a walk) or makes it anew for another layout.
    subprocess.run([info, "--index", "--db", db, "-j", str(os.cpu_count() or 1), folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    indexed = time.perf_counter() - start
    search = [info, "--search", "--db", db, "-0"]
    load_before = os.getloadavg()
    for kind, words in archive_query_words():
        shown = " ".join(words) if len(words) <= 2 else f"{words[0]} ... ({len(words):,} words)"
        hits = subprocess.run(search + ["--"] + words, capture_output=True).stdout.count(b"\0")
        limited, whole = time_processes([search + ["--limit", "50", "--"] + words, search + ["--"] + words], args.runs,
                                        check=False)
        row(section, f"--search --limit 50, {kind}: {shown} ({hits:,} hits)", fmt_time(limited),
            f"without a limit {fmt_time(whole)}", limited / whole, "<= 100 ms (whole process)", limited <= 0.100)
    load_after = os.getloadavg()
    notes.append(f"{section}: tree {'kept' if kept else f'written in {written:.1f} s'}, --index {indexed:.1f} s "
                 f"(-j {os.cpu_count() or 1}), index {os.path.getsize(db) / 1e9:,.2f} GB; load average "
                 f"{' '.join(f'{x:.1f}' for x in load_before)} before, {' '.join(f'{x:.1f}' for x in load_after)} after")


def section_archive_walk(args):
    """--index of an unchanged tree against a bare walk of the same tree."""
    section = "12 archive, unchanged"
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    if not info:
        skipped(section, "--index of an unchanged tree", "tarnwick-info not built")
        return
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    import archive_tree
    import sqlite3
    count = ARCHIVE_FILES if not args.archive_files else args.archive_files
    folder, _ = archive_tree.write_tree(args.fixtures, count)
    work = tempfile.mkdtemp(prefix="archive-walk-bench-")
    db = os.path.join(work, "archive.sqlite")
    subprocess.run([info, "--index", "--db", db, "-j", str(os.cpu_count() or 1), folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    load_before = os.getloadavg()[0]
    walk = ["find", folder, "-printf", "%s %T@ %p\\n"]
    mine, ref = time_processes([[info, "--index", "--db", db], walk], args.runs)
    load_after = os.getloadavg()[0]
    row(section, f"--index again, {count:,} images unchanged", fmt_time(mine), f"find -printf {fmt_time(ref)}",
        mine / ref, "<= 2 (times the walk)", mine / ref <= 2)

    # Its parts, each timed alone (median of the same runs): the check of the
    # file, the pass over every stored record, the ordered read of the stamps.
    def timed(sql):
        times = []
        for _ in range(args.runs):
            con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
            con.execute("PRAGMA mmap_size=1073741824")
            start = time.perf_counter()
            con.execute(sql).fetchall()
            times.append(time.perf_counter() - start)
            con.close()
        return statistics.median(times)
    parts = [("quick_check", timed("PRAGMA quick_check")),
             ("every stored record's fields read", timed("SELECT sum(length(substr(fields, 1))) FROM content")),
             ("the stamps in path order", timed("SELECT id, path, size, mtime FROM image ORDER BY path"))]
    size = os.path.getsize(db)
    notes.append(f"{section}: index {size / 1e6:,.1f} MB; " +
                 ", ".join(f"{name} {fmt_time(t)}" for name, t in parts) +
                 f"; load average {load_before:.1f} before, {load_after:.1f} after")
    shutil.rmtree(work, ignore_errors=True)


def section_archive_window(args):
    """The archive window under Wine over the archive's tree: absolute targets, with the grid
    shown (the window's default view), with the list, and with the grid while thumbnails are
    made during the keystrokes."""
    section = "12 archive window under Wine"
    label = "keystroke in the query box to the first screen painted"
    if not args.win_build:
        skipped(section, label, "no Windows build given (--win-build)")
        return
    path = exe(args.win_build, "bench", "tarnwick-bench-archive-window.exe")
    if not path:
        skipped(section, label, "tarnwick-bench-archive-window.exe not built")
        return
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    import archive_tree
    count = ARCHIVE_FILES if not args.archive_files else args.archive_files
    folder, _ = archive_tree.write_tree(args.fixtures, count)
    # Indexing the tree under Wine takes minutes at 100,000 images: the first
    # run keeps its index here, and later runs copy it and bring it up to date.
    kept = os.path.join(args.fixtures, f"archive-{count}-wine-index.sqlite")
    variants = (("grid", {"TARNWICK_BENCH_GRID": "1"}),
                ("list", {}),
                ("grid, thumbnails made meanwhile", {"TARNWICK_BENCH_GRID": "1", "TARNWICK_BENCH_MAKING": "1"}))
    saved = {k: os.environ.get(k) for k in ("TARNWICK_BENCH_GRID", "TARNWICK_BENCH_MAKING")}
    for name, env in variants:
        for k in saved:
            os.environ.pop(k, None)
        os.environ.update(env)
        load_before = os.getloadavg()[0]
        try:
            res = wine_run(args, path, str(args.runs), wine_path(folder), wine_path(kept))
        except Exception as e:  # a failing Wine program is reported, not hidden
            skipped(section, f"{label} ({name})", str(e))
            continue
        finally:
            for k, v in saved.items():
                os.environ.pop(k, None)
                if v is not None:
                    os.environ[k] = v
        load_after = os.getloadavg()[0]
        row(section, f"{res['images']:,} images, {name}: {label}",
            f"{fmt_time(res['subject_s'])} (max {fmt_time(res['keystroke_max_s'])})",
            f"the searches alone {fmt_time(res['reference_s'])} (max {fmt_time(res['search_max_s'])})", None, "<= 50 ms",
            res["subject_s"] <= 0.050)
        row(section, f"{res['images']:,} images, {name}: keystroke to the exact total in the status line",
            f"{fmt_time(res['total_s'])} (max {fmt_time(res['total_max_s'])})",
            f"first pages alone {fmt_time(res['first_page_search_s'])}", None, "<= 300 ms", res["total_s"] <= 0.300)
        notes.append(f"{section} ({name}), load average {load_before:.1f} before, {load_after:.1f} after: per key of "
                     f"\"lantern\" typed and taken back, [first screen painted, total] ms: {res['per_key_ms']}; "
                     f"window thread per key: key handled {res['key_handled_ms']:.1f} ms, search started "
                     f"{res['search_started_ms']:.1f}, first page handed over {res['page_posted_ms']:.1f}, taken "
                     f"{res['page_taken_ms']:.1f}, its handling {res['page_handling_ms']:.1f} (max "
                     f"{res['page_handling_max_ms']:.1f}), the paint {res['paint_ms']:.1f} (max {res['paint_max_ms']:.1f}), "
                     f"thumbnail deliveries before it {res['thumbnail_deliveries']:.0f} taking "
                     f"{res['thumbnail_handling_ms']:.1f}, every row's delivery {res['all_handling_ms']:.1f} (max "
                     f"{res['all_handling_max_ms']:.1f}), longest message {res['longest_message_ms']:.1f}; "
                     f"SetItemCountEx [up, back] ms: {res['set_item_count_ms']}; per query [first page, whole answer] "
                     f"ms alone: {res['per_query_ms']}; repaint {fmt_time(res['list_repaint_s'])}; rows after each key: "
                     f"{res['rows_per_key']}; thumbnail deliveries per key {res['thumbnails_per_key']:.0f}; "
                     f"index {'copied and brought up to date' if res['index_copied'] else 'made'} in "
                     f"{fmt_time(res['index_s'])}")


def section_compare(args):
    """Two images compared: the WebUI pair against reading it, long texts against one pass over their words."""
    binary = exe(args.build, "bench", "tarnwick-bench-compare")
    if not binary:
        skipped("30 compare", "two WebUI PNGs, long texts", "tarnwick-bench-compare not built")
        return
    medians, errors = run_gbench(binary, args.fixtures, "^compare/", args.runs)
    read, comp, whole = (medians.get(f"compare/webui/{k}") for k in ("readBoth", "compare", "readAndCompare"))
    label = "two WebUI PNGs, prompts of 60 tags"
    if read is None or comp is None:
        skipped("30 compare", label, errors.get("compare/webui/compare") or errors.get("compare/webui/readBoth") or "no result")
    else:
        row("30 compare", label, f"compare and its text {fmt_time(comp)}", f"reading both {fmt_time(read)}", comp / read,
            "<= 2.00", comp / read <= 2.0)
        if whole is not None:
            notes.append(f"30 compare {label}: reading both and comparing (what --diff does) {fmt_time(whole)}")
    for key, label, limit in (("disjoint", "two 100,000-word texts, no word in common", 1.0),
                              ("hugeTags", "two 4 Mi-unit prompts read as tags (~700,000 a side)", None),
                              ("vocabulary", "two 20,000-word texts of 50 words (search budget)", None)):
        subject, reference = medians.get(f"compare/{key}/compare"), medians.get(f"compare/{key}/countWords")
        if subject is None or reference is None:
            skipped("30 compare", label, errors.get(f"compare/{key}/compare") or "no result")
            continue
        row("30 compare", label, f"comparePrompts {fmt_time(subject)}", f"one pass over the words {fmt_time(reference)}",
            subject / reference, f"<= {limit:.0f} s" if limit else "none", subject <= limit if limit else None)
    mib = 1024 * 1024
    for mode, label, bound in (("peak", "peak memory, 100,000-word texts", 64 * mib),
                               ("peak-tags", "peak memory, 4 Mi-unit prompts read as tags", None)):
        peaks = []
        for _ in range(max(3, args.runs // 3)):
            res = subprocess.run([binary, mode], capture_output=True, text=True)
            if res.returncode != 0:
                skipped("30 compare", label, res.stderr.strip()[:200] or "failed")
                break
            peaks.append(json.loads(res.stdout))
        else:
            growth = statistics.median(p["peak_kib"] - p["baseline_kib"] for p in peaks) * 1024
            text_bytes = 2 * peaks[0]["text_units"]
            row("30 compare", label, f"peak growth {growth / mib:.1f} MiB", f"texts {text_bytes / mib:.1f} MiB in UTF-16",
                growth / text_bytes, "<= 64 MiB" if bound else "none", growth <= bound if bound else None)


def section_packed(args):
    """Files packed with tiny chunks or segments: readImageMetadata in process beside a plain
    file of the same size and a whole read of the file; natively also tarnwick-info beside cat
    as processes; under Wine the in-process figures of the Windows build."""
    section = "13 packed"
    folder = os.path.join(args.fixtures, "packed")
    native = exe(args.build, "bench", "tarnwick-bench-packed")
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    runs = [("native", native, lambda: subprocess.run([native, folder, str(args.runs)], capture_output=True, text=True,
                                                        check=True).stdout)]
    win = exe(args.win_build, "bench", "tarnwick-bench-packed.exe") if args.win_build else None
    if win:
        env = dict(os.environ, build_dir=os.path.abspath(args.win_build))
        runs.append(("Wine", win, lambda: subprocess.run(
            ["bash", os.path.join(ROOT, "tools", "wine-exec.sh"), win, wine_path(folder + "-wine"), str(args.runs)],
            capture_output=True, text=True, env=env, timeout=1800).stdout))
    else:
        skipped(section, "packed shapes under Wine", "no tarnwick-bench-packed.exe (--win-build)")
    for where, binary, run in runs:
        if not binary:
            skipped(section, f"packed shapes ({where})", "tarnwick-bench-packed not built")
            continue
        shapes = []
        for line in run().splitlines():
            if not line.startswith("{"):
                continue
            r = json.loads(line)
            shapes.append(r)
            label = f"{r['shape']} ({where})"
            row(section, label, f"readImageMetadata {fmt_time(r['packed_s'])}",
                f"whole read {fmt_time(r['whole_s'])}; plain file {fmt_time(r['plain_s'])}",
                r["packed_s"] / r["whole_s"], "<= 4 x (whole read)", r["packed_s"] <= 4 * r["whole_s"])
            if where == "native" and info:
                path = os.path.join(folder, r["file"])
                subject, reference = time_processes([[info, "--json", path], ["cat", path]], args.runs, check=False)
                notes.append(f"{section} {r['shape']}: tarnwick-info --json {fmt_time(subject)}, cat {fmt_time(reference)} "
                             f"({subject / reference:.2f} x)")
        if where == "native":
            peak = exe(args.build, "bench", "tarnwick-bench-peak")
            idat = next((r for r in shapes if "IDAT chunks" in r["shape"]), None)
            if peak and idat:
                def growth_of(name):
                    growths = []
                    for _ in range(args.runs):
                        res = subprocess.run([peak, "read", os.path.join(folder, name)], capture_output=True, text=True)
                        if res.returncode == 0:
                            p = json.loads(res.stdout)
                            growths.append((p["peak_kib"] - p["baseline_kib"]) / 1024)
                    return statistics.median(growths) if growths else None
                packed_mib, plain_mib = growth_of(idat["file"]), growth_of(idat["file"].replace("packed", "plain"))
                if packed_mib is not None and plain_mib is not None:
                    row(section, f"{idat['shape']}, peak memory of one read", f"peak growth {packed_mib:.1f} MiB",
                        f"plain file {plain_mib:.1f} MiB; file {idat['size'] / (1024 * 1024):.1f} MiB", None,
                        "<= plain file + 4 MiB", packed_mib <= plain_mib + 4)
                else:
                    skipped(section, f"{idat['shape']}, peak memory of one read", "tarnwick-bench-peak read failed")
            big = os.path.join(folder, "exif-100mib.webp")
            if peak and os.path.exists(big):
                growths = []
                for _ in range(args.runs):
                    res = subprocess.run([peak, "read", big], capture_output=True, text=True)
                    if res.returncode == 0:
                        p = json.loads(res.stdout)
                        growths.append((p["peak_kib"] - p["baseline_kib"]) / 1024)
                if growths:
                    growth = statistics.median(growths)
                    row(section, "WebP with a 100 MiB EXIF chunk, peak memory of one read", f"peak growth {growth:.1f} MiB",
                        "file 100.0 MiB", growth / 100, "<= 16 MiB", growth <= 16)


def section_grid(args):
    """The archive grid and its thumbnails under Wine: absolute targets and ratios to a same-run decode."""
    section = "13 archive grid under Wine"
    if not args.win_build:
        skipped(section, "grid", "no Windows build given (--win-build)")
        return
    path = exe(args.win_build, "bench", "tarnwick-bench-grid.exe")
    if not path:
        skipped(section, "grid", "tarnwick-bench-grid.exe not built")
        return
    try:
        made = [json.loads(line) for line in wine_run_lines(args, path, "make", str(args.runs))]
    except Exception as e:  # a failing Wine program is reported, not hidden
        skipped(section, "uncached first screen, cache size", str(e))
        made = []
    for res in made:
        if res.get("figure") == "uncached":
            ratio = res["subject_s"] / res["reference_s"]
            row(section, f"uncached first screen: {res['cells']} cells of 1024x1536 PNGs, {res['threads']} workers",
                f"made and shown {fmt_time(res['subject_s'])}", f"full-size decodes {fmt_time(res['reference_s'])}",
                ratio, "<= 1.30", ratio <= 1.30)
        elif res.get("figure") == "size":
            per = res["subject_s"]
            row(section, f"cache size over {res['images']:,} 1024x1536 PNGs", f"{per / 1024:.1f} KB per image",
                f"thumbnails alone {res['reference_s'] / 1024:.1f} KB", None, "<= 24 KB", per <= 24 * 1024)
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    import archive_tree
    count = ARCHIVE_FILES if not args.archive_files else args.archive_files
    folder, _ = archive_tree.write_tree(args.fixtures, count)
    try:
        shown = [json.loads(line) for line in wine_run_lines(args, path, "window", str(args.runs), wine_path(folder))]
    except Exception as e:
        skipped(section, "cached opening, PageDown, working set", str(e))
        return
    for res in shown:
        if res.get("figure") == "open":
            row(section, f"{res['images']:,} images cached: command 405 to the first screen painted, beyond the window's creation",
                fmt_time(res["beyond_s"]), f"window created {fmt_time(res['reference_s'])}, all {fmt_time(res['subject_s'])}",
                None, "<= 150 ms", res["beyond_s"] <= 0.150)
        elif res.get("figure") == "pagedown":
            row(section, f"{res['images']:,} images cached: one PageDown painted", fmt_time(res["subject_s"]), "-", None,
                "<= 50 ms", res["subject_s"] <= 0.050)
        elif res.get("figure") == "working-set":
            row(section, "working set growth, first screen to 10,000 cached cells scrolled",
                f"{res['subject_s']:.1f} MiB", f"{res['first_mib']:.1f} -> {res['last_mib']:.1f} MiB", None,
                "<= 96 MiB", res["subject_s"] <= 96)


def section_facets(args):
    """The archive's counts, value terms and CSV export over a tree whose images
    carry models, samplers, LoRAs and tags: absolute targets, each beside a plain
    word search of the same run."""
    section = "29 archive values"
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    if not info:
        skipped(section, "--facets / value terms / --csv", "tarnwick-info not built")
        return
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    import archive_tree
    import collections
    count = ARCHIVE_FILES if not args.archive_files else args.archive_files
    folder, text_bytes = archive_tree.write_faceted_tree(args.fixtures, count)
    work = tempfile.mkdtemp(prefix="facets-bench-")
    db = os.path.join(work, "archive.sqlite")
    start = time.perf_counter()
    subprocess.run([info, "--index", "--db", db, "-j", str(os.cpu_count() or 1), folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t_index = time.perf_counter() - start
    load_before = os.getloadavg()

    def hits(words):
        return subprocess.run([info, "--search", "--db", db, "-0", "--"] + words, capture_output=True).stdout.count(b"\0")

    word = ["lantern"]
    reference = [info, "--search", "--db", db, "-0", "--"] + word
    shown_ref = f"{' '.join(word)} ({hits(word):,} hits)"

    for what, words, target in [("every image", [], 0.300),
                                ("has:info", ["has:info"], 0.300),
                                (f"model:{archive_tree.RARE_MODEL}", [f"model:{archive_tree.RARE_MODEL}"], 0.050)]:
        mine, ref = time_processes([[info, "--facets", "--db", db, "--"] + words, reference], args.runs)
        matched = count if not words else hits(words)
        row(section, f"--facets, {what} ({matched:,} of {count:,} match)", fmt_time(mine),
            f"--search {shown_ref} {fmt_time(ref)}", mine / ref, f"<= {target * 1e3:.0f} ms (whole process)",
            mine <= target)

    terms = [["model:dreamshaper"], ['sampler:"Euler a"'], ["lora:style007"], ['tag:"blue eyes"'], ["has:info"],
             ["-has:info"], ["steps=30.."], ['"CFG scale"=..6.5'], ["has:lora", "sampler:heun"]]
    for words in terms:
        mine, ref = time_processes([[info, "--search", "--db", db, "-0", "--"] + words, reference], args.runs)
        row(section, f"--search {' '.join(words)} ({hits(words):,} hits)", fmt_time(mine),
            f"{shown_ref} {fmt_time(ref)}", mine / ref, "<= 50 ms (whole process)", mine <= 0.050)

    # Every image's path holds the tree's name: a query that matches them all.
    every = [f"path:{os.path.basename(folder)}"]
    csv = [info, "--search", "--db", db, "--csv", "--"] + every
    js = [info, "--search", "--db", db, "--json", "--"] + every
    csv_rows = subprocess.run(csv, capture_output=True, check=True).stdout.count(b"\r\n") - 1
    mine, ref = time_processes([csv, js], args.runs)
    row(section, f"--search --csv of {csv_rows:,} results", fmt_time(mine), f"--search --json of the same {fmt_time(ref)}",
        mine / ref, "<= 2 (times --json)", mine / ref <= 2)

    # "The text it holds": the bytes of every image's generation text (its
    # parameters chunk) as written; paths, stamps and the file's own bytes are
    # not counted. The images without a text add nothing to it.
    size = sum(os.path.getsize(db + s) for s in ("", "-wal") if os.path.exists(db + s))
    row(section, "index file against the generation text it holds", f"{size / 1e6:,.1f} MB",
        f"text {text_bytes / 1e6:,.1f} MB", size / text_bytes, "<= 4", size / text_bytes <= 4)
    # The archive section's tree (one model, sampler and two LoRAs an image from
    # small pools) indexed the same way: what the values cost on a plainer tree.
    plain, plain_text = archive_tree.write_tree(args.fixtures, count)
    plain_db = os.path.join(work, "plain.sqlite")
    subprocess.run([info, "--index", "--db", plain_db, "-j", str(os.cpu_count() or 1), plain], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    plain_size = sum(os.path.getsize(plain_db + s) for s in ("", "-wal") if os.path.exists(plain_db + s))
    row(section, "the archive section's tree: index file against its text", f"{plain_size / 1e6:,.1f} MB",
        f"text {plain_text / 1e6:,.1f} MB", plain_size / plain_text, "<= 4", plain_size / plain_text <= 4)
    load_after = os.getloadavg()
    import sqlite3
    try:  # where the bytes are, table by table (SQLite's dbstat, when built in)
        for what, path in (("this tree's", db), ("the archive section's tree's", plain_db)):
            con = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
            tables = con.execute("SELECT name, sum(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC").fetchall()
            con.close()
            notes.append(f"{section}: {what} index by table: " +
                         ", ".join(f"{name} {size / 1e6:,.1f} MB" for name, size in tables if size >= 1e6))
    except sqlite3.Error as e:
        notes.append(f"{section}: index by table not read ({e})")

    # The counts against the generator's own: every model and sampler of the tree.
    expected = {"model": collections.Counter(), "sampler": collections.Counter()}
    for i in range(count):
        if i % 10 == 3:
            continue
        settings = archive_tree.faceted_parameters(i).rsplit("\n", 1)[1]
        expected["model"][settings.split("Model: ", 1)[1].split(",", 1)[0]] += 1
        expected["sampler"][settings.split("Sampler: ", 1)[1].split(",", 1)[0]] += 1
    got = json.loads(subprocess.run([info, "--facets", "--db", db, "--json", "--top", "1000"], capture_output=True,
                                    check=True).stdout)
    wrong = [kind for kind in expected
             if {v["value"]: v["count"] for v in got[kind]} != dict(expected[kind])]
    notes.append(f"{section}: {count:,} WebUI PNGs (one in ten without a text), {len(expected['model'])} models, "
                 f"{len(expected['sampler'])} samplers, {len(archive_tree.FACET_LORAS)} LoRAs; indexed in "
                 f"{fmt_time(t_index)}; --facets counts of model and sampler "
                 f"{'agree with the generator' if not wrong else 'DIFFER from the generator: ' + ', '.join(wrong)}; "
                 f"load average {' '.join(f'{x:.1f}' for x in load_before)} before, "
                 f"{' '.join(f'{x:.1f}' for x in load_after)} after")
    shutil.rmtree(work, ignore_errors=True)


def section_archive_resize(args):
    """The archive window under Wine resized with every image of the archive's tree among its results,
    beside the same resizes with a few hundred: an absolute target and a same-run reference."""
    section = "12 archive window under Wine"
    label = "a resize of the window to it painted again"
    if not args.win_build:
        skipped(section, label, "no Windows build given (--win-build)")
        return
    path = exe(args.win_build, "bench", "tarnwick-bench-archive-resize.exe")
    info = exe(args.build, "tarnwick-info") or exe(args.build, "tools", "info", "tarnwick-info")
    if not path or not info:
        skipped(section, label, "tarnwick-bench-archive-resize.exe or tarnwick-info not built")
        return
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    import archive_tree
    count = ARCHIVE_FILES if not args.archive_files else args.archive_files
    folder, _ = archive_tree.write_tree(args.fixtures, count)
    # Made natively in seconds (under Wine it takes minutes); the window reads
    # only the index, so its host paths do not matter.
    db = os.path.join(args.fixtures, f"archive-{count}-resize.sqlite")
    made = subprocess.run([info, "--index", "--db", db, folder], capture_output=True, text=True)
    if made.returncode != 0:
        skipped(section, label, f"--index exit {made.returncode}: {made.stderr.strip()[-200:]}")
        return
    load_before = os.getloadavg()[0]
    try:
        res = wine_run(args, path, str(args.runs), wine_path(db))
    except Exception as e:  # a failing Wine program is reported, not hidden
        skipped(section, label, str(e))
        return
    load_after = os.getloadavg()[0]
    for view in ("grid", "list"):
        row(section, f"{res['images']:,} images, {view} shown: {label}",
            f"{fmt_time(res[view + '_s'])} (max {fmt_time(res[view + '_max_s'])})",
            f"with {res['few']:,} results {fmt_time(res[view + '_few_s'])}", None, "<= 100 ms", res[view + "_s"] <= 0.100)
    notes.append(f"{section} (resize): load average {load_before:.1f} before, {load_after:.1f} after")


SECTIONS = {"read": section_read, "json": section_json, "json-memory": section_json_memory,
            "record-memory": section_record_memory, "cli": section_cli,
            "folder": section_folder, "tree": section_tree, "slow": section_slow,
            "preview": section_preview, "memory": section_memory, "stealth": section_stealth, "wine": section_wine,
            "favorites": section_favorites, "bytes": section_bytes, "ifd0": section_ifd0, "archive": section_archive,
            "archive-walk": section_archive_walk, "browse": section_browse, "archive-window": section_archive_window,
            "compare": section_compare, "packed": section_packed, "grid": section_grid,
            "facets": section_facets, "archive-1m": section_archive_1m,
            "archive-resize": section_archive_resize}
# Run only when named with --only: they write gigabytes and take minutes.
OPT_IN = {"archive-1m"}


def print_table():
    head = ("#", "figure", "subject (median)", "reference (median)", "ratio", "target", "verdict")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--win-build")
    p.add_argument("--fixtures")
    p.add_argument("--runs", type=int, default=9)
    p.add_argument("--only", default=",".join(name for name in SECTIONS if name not in OPT_IN))
    p.add_argument("--archive-files", type=int, default=0, help="images in the archive's tree (default 100,000)")
    p.add_argument("--huge", action="store_true", help="also write and measure the 16383x16383 WebP")
    args = p.parse_args()
    args.fixtures = args.fixtures or os.path.join(args.build, "bench-fixtures")
    writer = exe(args.build, "bench", "tarnwick-bench-fixtures")
    if not writer:
        sys.exit("tarnwick-bench-fixtures is not built")
    start = time.perf_counter()
    subprocess.run([writer, args.fixtures] + (["--huge"] if args.huge else []), check=True)
    print(f"fixtures written to {args.fixtures} in {time.perf_counter() - start:.1f} s", file=sys.stderr, flush=True)
    for name in args.only.split(","):
        print(f"running {name} ...", file=sys.stderr, flush=True)
        SECTIONS[name](args)
    print(f"nproc {os.cpu_count()}, runs per figure {args.runs}; ratio = subject time / reference time")
    print_table()
    for note in notes:
        print(note)
    sys.exit(1 if any(r[6] == "NOT MET" for r in rows) else 0)


if __name__ == "__main__":
    main()
