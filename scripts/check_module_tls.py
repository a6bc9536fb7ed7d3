#!/usr/bin/env python3
"""Fails when an in-process server library carries thread-local storage.

The class store unloads a server library once all its objects are released.
A thread that used a thread_local inside it keeps a slot in its dynamic TLS
that now points into a library that is gone; LeakSanitizer's exit scan reads
such slots and dies on some machines and not on others. So no server library
may have a TLS segment at all: per-thread state belongs to the program or to
the platform runtime, which is never unloaded while a program runs.

  usage: check_module_tls.py BUILD_DIR...    every server library under each
                                             folder (a shared object that
                                             exports DllGetClassObject)
         check_module_tls.py --file LIB...   these libraries, server or not

Exits 1 with a line per library that has a TLS segment, naming its
thread-local symbols where the symbol table has them; 2 when a folder holds
no server library at all (a wrong folder would otherwise pass); else 0."""
import os
import subprocess
import sys

ELF_MAGIC = b"\x7fELF"
SERVER_ENTRY = "DllGetClassObject"


def readelf(*args):
    run = subprocess.run(["readelf", "-W", *args], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"check_module_tls: readelf {' '.join(args)} failed: {run.stderr.strip()}")
    return run.stdout


def is_shared_object(path):
    # ELF header: e_type (2 bytes at offset 16) is 3 for a shared object.
    # Read it for little-endian machines, the only ones this builds for.
    try:
        with open(path, "rb") as f:
            head = f.read(18)
    except OSError:
        return False
    return len(head) == 18 and head[:4] == ELF_MAGIC and int.from_bytes(head[16:18], "little") == 3


def exports_server_entry(path):
    for line in readelf("--dyn-syms", path).splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name -- a defined one has a section index.
        if len(fields) >= 8 and fields[-1] == SERVER_ENTRY and fields[6] != "UND":
            return True
    return False


def has_tls_segment(path):
    return any(line.split()[:1] == ["TLS"] for line in readelf("--program-headers", path).splitlines())


def tls_symbols(path):
    names = set()
    for line in readelf("--syms", "--demangle", path).splitlines():
        fields = line.split(None, 7)
        if len(fields) == 8 and fields[3] == "TLS" and fields[6] != "UND":
            names.add(fields[7])
    return sorted(names)


def server_libraries(build_dir):
    for root, dirs, files in os.walk(build_dir):
        dirs[:] = sorted(d for d in dirs if d != "CMakeFiles")
        for name in sorted(files):
            path = os.path.join(root, name)
            if (".so" in name and not os.path.islink(path) and is_shared_object(path)
                    and exports_server_entry(path)):
                yield path


def check(paths):
    bad = 0
    for path in paths:
        if not has_tls_segment(path):
            continue
        bad += 1
        symbols = tls_symbols(path)
        named = ", ".join(symbols) if symbols else "no symbol names in the library (stripped?)"
        print(f"{path}: thread-local storage in a library that may be unloaded: {named}")
    return bad


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__)
        return 0 if argv else 2
    if argv[0] == "--file":
        libraries = argv[1:]
        for path in libraries:
            if not is_shared_object(path):
                sys.exit(f"check_module_tls: not a shared object: {path}")
    else:
        libraries = []
        for build_dir in argv:
            found = list(server_libraries(build_dir))
            if not found:
                print(f"check_module_tls: no server library under {build_dir}")
                return 2
            libraries += found
    if check(libraries):
        return 1
    print(f"check_module_tls: no thread-local storage in the {len(libraries)} libraries checked")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
