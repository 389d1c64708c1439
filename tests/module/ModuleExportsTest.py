#!/usr/bin/env python3
"""Checks the built module file from the outside, as a host's loader sees it.

Linux (--so): the dynamic symbol table defines exactly the two entry points.
Windows (--dll): the export table names exactly the two entry points, every
imported DLL is one of the system's own, and the resource "PIPL" 16000 in
English (United States) holds the same bytes as VQOrnavel.pipl.

Exits 0 when every check holds, 1 with one line per failure otherwise.
"""
import argparse
import re
import struct
import subprocess
import sys

EXPORTS = {"MainEntry", "PluginDataEntryFunction2"}

# DLLs every Windows installation has; the C++ runtime, libgcc and winpthread
# must be linked in, never imported.
SYSTEM_DLLS = re.compile(r"^(kernel32|msvcrt|ucrtbase|ntdll|user32|advapi32|api-ms-win-[a-z0-9-]+)\.dll$", re.I)

RESOURCE_TYPE = "PIPL"
RESOURCE_ID = 16000
RESOURCE_LANGUAGE = 1033


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def check_so(path, nm):
    failures = []
    symbols = {}
    for line in run([nm, "-D", "--defined-only", path]).splitlines():
        fields = line.split()
        if len(fields) == 3:
            symbols[fields[2]] = fields[1]
    if set(symbols) != EXPORTS:
        failures.append(f"{path}: defined dynamic symbols {sorted(symbols)}, expected {sorted(EXPORTS)}")
    for name in EXPORTS & set(symbols):
        if symbols[name] != "T":
            failures.append(f"{path}: {name} is of type {symbols[name]}, not a function in the text section")
    return failures


def dll_exports_and_imports(path, objdump):
    """Names of the export table and imported DLLs as objdump -p lists them."""
    exports, imports = [], []
    in_names = False
    for line in run([objdump, "-p", path]).splitlines():
        match = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if match:
            imports.append(match.group(1))
        if line.strip() == "[Ordinal/Name Pointer] Table":
            in_names = True
            continue
        if in_names:
            match = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
            if match:
                exports.append(match.group(1))
            else:
                in_names = False
    return exports, imports


class PeFile:
    """The few parts of a PE image the resource lookup needs."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ image")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic != 0x20B:
            raise ValueError("not a 64-bit (PE32+) image")
        # Data directory 2 is the resource table.
        self.resource_rva, self.resource_size = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def directory_entries(self, directory_rva):
        """(name or id, is_directory, target rva) of one resource directory."""
        base = self.offset(self.resource_rva)
        at = self.offset(directory_rva)
        named, ids = struct.unpack_from("<HH", self.data, at + 12)
        entries = []
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
            if name & 0x80000000:
                string = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, string)[0]
                key = self.data[string + 2:string + 2 + 2 * length].decode("utf-16-le")
            else:
                key = name
            entries.append((key, bool(target & 0x80000000), self.resource_rva + (target & 0x7FFFFFFF)))
        return entries

    def resource(self, type_name, ident, language):
        def find(directory, key, want_directory):
            for entry_key, is_directory, target in self.directory_entries(directory):
                if entry_key == key and is_directory == want_directory:
                    return target
            raise LookupError(f"no resource entry {key!r}")

        if self.resource_size == 0:
            raise LookupError("no resource section")
        names = find(self.resource_rva, type_name, True)
        languages = find(names, ident, True)
        leaf = find(languages, language, False)
        data_rva, size = struct.unpack_from("<II", self.data, self.offset(leaf))
        start = self.offset(data_rva)
        return self.data[start:start + size]


def check_dll(path, objdump, pipl):
    failures = []
    exports, imports = dll_exports_and_imports(path, objdump)
    if sorted(exports) != sorted(EXPORTS):
        failures.append(f"{path}: exports {exports}, expected exactly {sorted(EXPORTS)}")
    if not imports:
        failures.append(f"{path}: objdump listed no imported DLLs")
    for dll in imports:
        if not SYSTEM_DLLS.match(dll):
            failures.append(f"{path}: imports {dll}, which is not a system DLL")
    with open(path, "rb") as file:
        image = PeFile(file.read())
    with open(pipl, "rb") as file:
        expected = file.read()
    try:
        actual = image.resource(RESOURCE_TYPE, RESOURCE_ID, RESOURCE_LANGUAGE)
        if actual != expected:
            failures.append(f"{path}: resource {RESOURCE_TYPE} {RESOURCE_ID} ({len(actual)} bytes) differs "
                            f"from {pipl} ({len(expected)} bytes)")
    except (LookupError, ValueError, struct.error) as error:
        failures.append(f"{path}: resource {RESOURCE_TYPE} {RESOURCE_ID} language {RESOURCE_LANGUAGE}: {error}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--so", help="the Linux module")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--dll", help="the Windows module")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--pipl", help="the property list the DLL's resource must equal")
    args = parser.parse_args()
    if not args.so and not args.dll:
        parser.error("give --so or --dll")
    if args.dll and not args.pipl:
        parser.error("--dll needs --pipl")

    failures = []
    if args.so:
        failures += check_so(args.so, args.nm)
    if args.dll:
        failures += check_dll(args.dll, args.objdump, args.pipl)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
