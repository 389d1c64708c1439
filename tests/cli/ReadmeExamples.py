#!/usr/bin/env python3
"""Runs the shell examples of README.md as written.

Every line of the README's code blocks (but ```json ones) is an example,
joined with its continuation lines; a block none of whose lines starts with a
program or a shell word is a listing (the layout), not commands. The examples
run in a scratch folder that stands for a checkout: its build/release/bin links
to the build's bin folder, which is also first on PATH (as an installed
ornavel would be), and it holds the inputs the examples name, made first by
ffmpeg and by the renderer. `export` lines hold for the rest of their block.

An example must end with status 0 and either leave a readable output (every
file it made or changed is read back by ffprobe) or print something (JSON
where it asks for --json). `ornavel preview` runs as a server: it must print
its address on 127.0.0.1 and answer a request there, and is then stopped by
its process id. Examples that cannot run here are listed as skipped, each with
its reason; a line that is not a command fails."""

import argparse
import http.client
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Examples that are not run here, by the words they start with, and why.
SKIPPED = (
    (("sudo",), "installs a package as root"),
    (("make",), "a build target of this checkout: this test runs inside make test's build"),
    (("ornavel", "farm"), "needs a Slurm cluster and the shared folder /shared the example names"),
)

# Examples that use a part built without on purpose (make test WITHOUT=...),
# by the part's name: a word the example holds, or the program it starts.
PARTS = {
    "frei0r": lambda words: any("frei0r" in word for word in words),
    "host-clients": lambda words: words[0] in ("ffmpeg", "melt"),
    "gstreamer": lambda words: words[0] == "gst-launch-1.0",
}

SHELL_WORDS = {"export", "mkdir", "cd", "cp", "mv", "rm", "ls", "cat", "echo", "for", "sudo"}

COMMAND_SECONDS = 300  # one example, at most
SERVER_SECONDS = 30  # a preview server's address and first answer, at most


def Strip(line):
    """The line without a shell comment (a # that starts a word, outside quotes)."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1].isspace()):
            return line[:i].rstrip()
    return line.rstrip()


def Blocks(readme):
    """The README's code blocks but JSON ones: (line number, language, lines)."""
    blocks, current = [], None
    for number, line in enumerate(open(readme, encoding="utf-8").read().splitlines(), 1):
        if line.startswith("```"):
            if current is None:
                current = (number, line[3:].strip(), [])
            else:
                blocks.append(current)
                current = None
        elif current is not None:
            current[2].append(line)
    return blocks


def Commands(lines):
    """The block's commands, continuation lines joined, comments dropped."""
    commands, pending = [], ""
    for line in lines:
        text = Strip(line) if not line.rstrip().endswith("\\") else line.rstrip()
        if text.endswith("\\"):
            pending += text[:-1].strip() + " "
            continue
        command = (pending + text.strip()).strip()
        pending = ""
        if command:
            commands.append(command)
    if pending.strip():
        commands.append(pending.strip())
    return commands


def IsCommand(command, path):
    word = command.split()[0]
    return word in SHELL_WORDS or bool(re.match(r"^[A-Z_][A-Z0-9_]*=", word)) \
        or shutil.which(word, path=path) is not None


def Settings(blocks):
    """The settings file the README shows (its ```json block)."""
    for _, language, lines in blocks:
        if language == "json":
            document = json.loads("\n".join(lines))
            if document.get("format") == "ornavel-settings":
                return "\n".join(lines) + "\n"
    return None


def MakeInputs(folder, bin_folder, settings, env):
    """What the examples name as input, made as a user would have it."""
    os.makedirs(os.path.join(folder, "shots"))
    os.makedirs(os.path.join(folder, "build", "release"))
    os.symlink(bin_folder, os.path.join(folder, "build", "release", "bin"))
    picture = ["-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24"]
    sound = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"]
    makers = [
        # A movie with sound, long enough for the examples' frame 239.
        ["ffmpeg"] + picture + sound + ["-frames:v", "240", "-shortest", "-pix_fmt", "yuv420p", "clip.mp4"],
        ["ffmpeg"] + picture + ["-frames:v", "10", "-pix_fmt", "yuv420p", "input.mp4"],
        ["ffmpeg"] + picture + ["-frames:v", "5", "-c:v", "prores_ks", "plate.mov"],
        ["ornavel", "render", "-o", "photo.jpg", "--downsample", "6"],
        ["ornavel", "render", "-o", "shots/sh010_%04d.exr", "--frames", "1001-1003", "--depth", "float",
         "--downsample", "8", "--quiet"],
    ]
    for command in makers:
        if command[0] == "ffmpeg":
            command = ["ffmpeg", "-nostdin", "-loglevel", "error"] + command[1:]
        subprocess.run(command, cwd=folder, env=env, check=True, timeout=COMMAND_SECONDS,
                       stdin=subprocess.DEVNULL)
    if settings is None:
        raise SystemExit("README.md shows no settings file (a ```json block of format ornavel-settings)")
    with open(os.path.join(folder, "look.json"), "w", encoding="utf-8") as file:
        file.write(settings)


def Snapshot(folder):
    """Every file and folder under folder (links not followed) with its size and time."""
    seen = {}
    for root, folders, files in os.walk(folder):
        folders[:] = [f for f in folders if not os.path.islink(os.path.join(root, f))]
        for name in folders + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            seen[os.path.relpath(path, folder)] = (info.st_size, info.st_mtime_ns)
    return seen


def Unreadable(folder, made, env):
    """The files among made that ffprobe cannot read a frame from, with why."""
    problems = []
    for name in sorted(made):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            continue
        if name.endswith(".json"):
            try:
                json.load(open(path, encoding="utf-8"))
            except ValueError as error:
                problems.append("%s: no JSON (%s)" % (name, error))
            continue
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1", "-count_frames",
             "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path],
            env=env, capture_output=True, text=True, errors="replace", timeout=COMMAND_SECONDS)
        frames = probe.stdout.strip().split(",")[0]
        if probe.returncode != 0 or not frames.isdigit() or int(frames) < 1:
            problems.append("%s: ffprobe reads no frame (%s)" % (name, " ".join(probe.stderr.split())[-300:]))
    return problems


def RunCommand(command, exports, folder, env):
    """Runs one example; returns what is wrong with it, or None."""
    before = Snapshot(folder)
    run = subprocess.run(["sh", "-c", "; ".join(exports + [command])], cwd=folder, env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace",
                         timeout=COMMAND_SECONDS)
    if run.returncode != 0:
        return "status %d: %s" % (run.returncode, run.stderr.strip()[-2000:])
    after = Snapshot(folder)
    made = [name for name, state in after.items() if before.get(name) != state]
    if made:
        problems = Unreadable(folder, made, env)
        return "; ".join(problems) if problems else None
    if not run.stdout.strip():
        return "it made no file and printed nothing"
    if "--json" in shlex.split(command):
        try:
            json.loads(run.stdout)
        except ValueError as error:
            return "--json printed no JSON: %s" % error
    return None


def RunServer(command, exports, folder, env):
    """Starts an ornavel preview example, checks it answers on 127.0.0.1 at
    the address it prints (and that --open hands that address to the
    browser), then stops it by its process id. Returns what is wrong, or None."""
    opened = os.path.join(folder, "browser-opened")
    if os.path.exists(opened):
        os.remove(opened)
    server = subprocess.Popen(["sh", "-c", "; ".join(exports + ["exec " + command])], cwd=folder, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, errors="replace")
    try:
        deadline = time.monotonic() + SERVER_SECONDS
        line = server.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/#token=(\w+)", line)
        if not match:
            server.kill()
            return "printed no address on 127.0.0.1: %r %s" % (line, server.stderr.read().strip()[-1000:])
        address = match.group(0)
        # The page (the browser never sends what follows "#"), then what
        # its script asks with the token in its header.
        for target, headers, wanted in (("/", {}, b"<html"), ("/api/session", {"X-Ornavel-Token": match.group(2)}, b"{")):
            connection = http.client.HTTPConnection("127.0.0.1", int(match.group(1)),
                                                    timeout=max(1.0, deadline - time.monotonic()))
            connection.request("GET", target, headers=headers)
            answer = connection.getresponse()
            page = answer.read()
            connection.close()
            if answer.status != 200 or wanted not in page.lower():
                return "%s of %s answered %d" % (target, address, answer.status)
        if "--open" in shlex.split(command):
            while time.monotonic() < deadline and not os.path.exists(opened):
                time.sleep(0.1)
            if not os.path.exists(opened) or open(opened).read().strip() != address:
                return "--open did not hand %s to the browser" % address
        # Ctrl-C stops it, as the README says.
        os.kill(server.pid, signal.SIGINT)
        status = server.wait(timeout=SERVER_SECONDS)
        return None if status == 0 else "status %d after an interrupt" % status
    finally:
        if server.poll() is None:
            os.kill(server.pid, signal.SIGINT)
        try:
            server.wait(timeout=SERVER_SECONDS)
        except subprocess.TimeoutExpired:
            os.kill(server.pid, signal.SIGKILL)
            server.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--bin", required=True, help="the build's bin folder (ornavel, the module, frei0r/)")
    parser.add_argument("--without", default="", help="parts built without on purpose, separated by ; or ,")
    args = parser.parse_args()
    without = [part for part in re.split(r"[;,]", args.without) if part]
    unknown = [part for part in without if part not in PARTS and part != "debian-package"]
    if unknown:
        raise SystemExit("--without: unknown part " + ", ".join(unknown))

    blocks = Blocks(args.readme)
    failed, ran, skipped = 0, 0, 0
    with tempfile.TemporaryDirectory(prefix="ornavel-readme-") as folder:
        # A browser for --open that notes the address it was given.
        tools = os.path.join(folder, ".tools")
        os.mkdir(tools)
        with open(os.path.join(tools, "xdg-open"), "w") as browser:
            browser.write('#!/bin/sh\nprintf "%%s\\n" "$1" > %s\n'
                          % shlex.quote(os.path.join(folder, "browser-opened")))
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        path = os.pathsep.join([tools, os.path.abspath(args.bin), os.environ.get("PATH", "")])
        env = dict(os.environ, PATH=path)
        env.pop("FREI0R_PATH", None)  # the README's own export sets it
        MakeInputs(folder, os.path.abspath(args.bin), Settings(blocks), env)

        for line, language, lines in blocks:
            if language == "json":
                continue
            commands = Commands(lines)
            if not commands or not any(IsCommand(command, path) for command in commands):
                print("listing  README.md:%d (no commands)" % line)
                continue
            exports = []
            for command in commands:
                words = command.split()
                reason = next((why for start, why in SKIPPED if tuple(words[:len(start)]) == start), None)
                reason = reason or next(("built without %s on purpose" % part for part in without
                                         if part in PARTS and PARTS[part](words)), None)
                if reason:
                    skipped += 1
                    print("skipped  %s\n         (%s)" % (command, reason))
                    continue
                if words[0] == "export" or re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
                    exports.append(command)
                    print("export   %s" % command)
                    continue
                ran += 1
                start = time.monotonic()
                if not IsCommand(command, path):
                    problem = "%s is no program or shell command" % words[0]
                elif words[:2] == ["ornavel", "preview"]:
                    problem = RunServer(command, exports, folder, env)
                else:
                    problem = RunCommand(command, exports, folder, env)
                print("%s %s  (%.1f s)" % ("ok      " if problem is None else "FAILED  ", command,
                                           time.monotonic() - start))
                if problem is not None:
                    failed += 1
                    print("         " + problem)
    print("%d examples run, %d failed, %d skipped" % (ran, failed, skipped))
    if ran == 0:
        print("no examples found in " + args.readme)
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
