#!/usr/bin/env python3
"""Stands in for the renderer when help2man writes the manual page.

help2man reads a program's --help and --version. The renderer's help is
spread over its commands (`ornavel --help`, `ornavel render --help`, ...),
and its --version names the module file it loaded, a path of the build
tree. Run as `help-for-man.py ORNAVEL --help`, this prints the program's help
followed by the help of every command it lists, each command's options under
a heading of their own, every option and its text on one line, apart by
four spaces, as help2man reads options, and the exit statuses the program's
help lists as the page's EXIT STATUS section; `--version` prints the version
line only.
"""
import re
import subprocess
import sys

COLUMN = 30  # where the help puts an option's text


def run(program, *args):
    return subprocess.run([program, *args], check=True, capture_output=True, text=True).stdout


def sections(text):
    """The help's "Heading:" blocks as (heading, lines), in order."""
    found, heading, lines = [], None, []
    for line in text.splitlines():
        match = re.match(r"^(\S[^:]*):$", line)
        if match:
            if heading:
                found.append((heading, lines))
            heading, lines = match.group(1), []
        elif heading and line.strip():
            lines.append(line)
    if heading:
        found.append((heading, lines))
    return found


def entries(lines):
    """Option or command lines as (left part, text)."""
    result = []
    for index, line in enumerate(lines):
        if line.startswith(" " * COLUMN):
            result[-1] = (result[-1][0], (result[-1][1] + " " + line.strip()).strip())
        elif index + 1 < len(lines) and lines[index + 1].startswith(" " * COLUMN):
            result.append((line.strip(), ""))
        else:
            result.append((line[:COLUMN].strip(), line[COLUMN:].strip()))
    return result


def write_entries(out, heading, lines):
    out.append(heading + ":")
    for left, text in entries(lines):
        out.append("  " + left.replace(",-", ", -", 1) + "    " + text)
    out.append("")


def main():
    program, request = sys.argv[1], sys.argv[2]
    if request == "--version":
        print(run(program, "--version").splitlines()[0])
        return
    top = run(program, "--help")
    description = top.splitlines()[0]
    out = [f"Usage: ornavel COMMAND [OPTIONS]", "", description, ""]
    commands, statuses = [], []
    for heading, lines in sections(top):
        if heading == "Subcommands":
            write_entries(out, "Commands", lines)
            commands = [left for left, _ in entries(lines)]
        elif heading == "Exit status":
            statuses = lines
        elif heading != "Usage":
            write_entries(out, heading, lines)
    for command in commands:
        for heading, lines in sections(run(program, command, "--help")):
            if heading == "Options":
                write_entries(out, f"Options of ornavel {command}", lines)
    # A section of its own in the manual page (help2man's *Name*), after
    # the options, each status and its meaning as a list entry.
    if statuses:
        out.append("*Exit Status*")
        out.extend("  " + line.strip() for line in statuses)
        out.append("")
    print("\n".join(out))


if __name__ == "__main__":
    main()
