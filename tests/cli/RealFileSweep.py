#!/usr/bin/env python3
"""Renders pictures found on this machine (under /usr/share by default) small
through ornavel: each must end with status 0 and a readable output, or with
status 2 and a one-line message; never a signal, another status or a
sanitizer report. The sweep is bounded: every picture of the rarer formats
and an even spread of the rest, up to --most files and --seconds of time."""

import argparse
import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import time

EXTENSIONS = {".png", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".tx", ".exr", ".bmp", ".tga", ".webp", ".ppm",
              ".pgm", ".pbm", ".ico", ".hdr", ".dpx", ".psd", ".jp2", ".sgi", ".avif", ".heic", ".xpm"}
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:")


def find_pictures(roots):
    found = []
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in names:
                if os.path.splitext(name)[1].lower() in EXTENSIONS:
                    path = os.path.join(folder, name)
                    if os.path.isfile(path):
                        found.append(path)
    return sorted(found)


def choose(found, most):
    """Every file of a format with few files, then an even spread of the rest."""
    by_format = collections.defaultdict(list)
    for path in found:
        by_format[os.path.splitext(path)[1].lower()].append(path)
    chosen = [p for paths in by_format.values() if len(paths) <= 50 for p in paths]
    common = sorted(p for paths in by_format.values() if len(paths) > 50 for p in paths)
    room = max(0, most - len(chosen))
    if common and room:
        step = max(1, len(common) // room)
        chosen += common[::step][:room]
    return sorted(chosen[:most])


def render(ornavel, oiiotool, picture, folder, timeout):
    output = os.path.join(folder, "out-%d.png" % abs(hash(picture)))
    try:
        run = subprocess.run([ornavel, "render", "-i", picture, "-o", output, "--size", "30", "--quiet"],
                             capture_output=True, text=True, errors="replace", timeout=timeout)
    except subprocess.TimeoutExpired:
        return "fault", "no answer within %d s" % timeout
    err = run.stderr
    try:
        if any(mark in err for mark in SANITIZER_MARKS):
            return "fault", "sanitizer report:\n" + err
        if run.returncode == 0:
            info = subprocess.run([oiiotool, "--info", output], capture_output=True, text=True, timeout=60)
            if info.returncode != 0:
                return "fault", "status 0 but the output cannot be read: " + info.stderr.strip()
            return "rendered", ""
        if run.returncode == 2:
            lines = err.splitlines()
            if len(lines) == 1 and lines[0].startswith("ornavel: "):
                return "refused", lines[0]
            return "fault", "status 2 without one message line: %r" % err
        return "fault", "status %d: %s" % (run.returncode, err.strip())
    finally:
        if os.path.exists(output):
            os.remove(output)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ornavel", required=True)
    parser.add_argument("--oiiotool", default="oiiotool")
    parser.add_argument("--root", action="append", default=None)
    parser.add_argument("--most", type=int, default=300)
    parser.add_argument("--seconds", type=float, default=90.0)
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()

    found = find_pictures(args.root or ["/usr/share"])
    chosen = choose(found, args.most)
    counts = collections.Counter()
    reasons = collections.Counter()
    faults = []
    deadline = time.monotonic() + args.seconds
    with tempfile.TemporaryDirectory(prefix="ornavel-sweep-") as folder, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        pending = {}
        for picture in chosen:
            pending[pool.submit(lambda p=picture: None if time.monotonic() > deadline
                                else render(args.ornavel, args.oiiotool, p, folder, 60))] = picture
        for future, picture in pending.items():
            result = future.result()
            if result is None:
                counts["skipped (time)"] += 1
                continue
            kind, detail = result
            counts[kind] += 1
            if kind == "refused":
                reasons[detail.split(": ")[-1][:80]] += 1
            elif kind == "fault":
                faults.append((picture, detail))

    print("pictures found: %d, chosen: %d" % (len(found), len(chosen)))
    for kind in ("rendered", "refused", "fault", "skipped (time)"):
        print("  %-15s %d" % (kind, counts[kind]))
    for reason, count in reasons.most_common(10):
        print("    refused %3d x %s" % (count, reason))
    for picture, detail in faults:
        print("FAULT %s: %s" % (picture, detail))
    if not found:
        print("no pictures found: nothing swept")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
