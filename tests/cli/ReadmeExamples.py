#!/usr/bin/env python3
"""Runs the command examples of README.md as written: every line of its code
blocks that starts with ornavel, ffmpeg, melt or mkdir (with its continuation
lines), in a scratch folder holding the pictures and the movie they name,
with the built ornavel first on PATH and FREI0R_PATH at the built filter.
Each must end with status 0."""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

COMMANDS = ("ornavel ", "ffmpeg ", "melt ", "mkdir ")


def examples(readme):
    lines, block = [], False
    text = open(readme, encoding="utf-8").read().splitlines()
    i = 0
    while i < len(text):
        line = text[i]
        if line.startswith("```"):
            block = not block
        elif block and line.startswith(COMMANDS):
            command = line
            while command.endswith("\\") and i + 1 < len(text):
                i += 1
                command = command[:-1] + " " + text[i].strip()
            lines.append(command)
        i += 1
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--bin", required=True, help="the build's bin folder")
    args = parser.parse_args()

    commands = examples(args.readme)
    if not commands:
        print("no examples found in " + args.readme)
        return 1
    env = dict(os.environ, PATH=args.bin + os.pathsep + os.environ.get("PATH", ""),
               FREI0R_PATH=os.path.join(args.bin, "frei0r"))
    ornavel = os.path.join(args.bin, "ornavel")
    failed = 0
    with tempfile.TemporaryDirectory(prefix="ornavel-readme-") as folder:
        # What the examples take as input, made by the renderer itself.
        os.mkdir(os.path.join(folder, "shots"))
        small = ["--downsample", "8", "--quiet"]
        for made in (["-o", "photo.jpg", "--downsample", "6"], ["-o", "photo.png", "--downsample", "6"],
                     ["-o", "plate.exr", "--depth", "float", "--downsample", "2"], ["-o", "big.tif"],
                     ["-o", "input.mp4", "--frames", "0-2"] + small,
                     ["-o", "clip.mp4", "--frames", "0-239"] + small,
                     ["-o", "plate.mov", "--frames", "0-2"] + small,
                     ["-o", "shots/sh010_%04d.exr", "--frames", "1001-1003", "--depth", "float"] + small):
            subprocess.run([ornavel, "render"] + made, cwd=folder, env=env, check=True, timeout=300)
        for command in commands:
            run = subprocess.run(["sh", "-c", command], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True,
                                 errors="replace", timeout=600)
            print(("ok    " if run.returncode == 0 else "FAILED") + " " + command)
            if run.returncode != 0:
                failed += 1
                print("  status %d: %s" % (run.returncode, run.stderr.strip()[-2000:]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
