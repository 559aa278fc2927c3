#!/usr/bin/env python3
"""Holds what the linker took from the toolchain against THIRD-PARTY.txt.

    check_notices.py MAP THIRD-PARTY.txt [OBJDUMP]

MAP is the linker's map of quarnel.exe (-Wl,-Map). Every object it lists
from outside the build tree (an archive member or a start-up object) is
traced to its source file through its debug information (OBJDUMP, default
x86_64-w64-mingw32-objdump), or, where it has none, known by its archive;
RULES below say which notices that source needs, following Debian's
copyright files of mingw-w64 and gcc-mingw-w64. Exits 1, naming the
objects, when one matches no rule or a notice it needs is not in the text.
Python's standard library only.
"""

import fnmatch
import os
import re
import subprocess
import sys
import tempfile

# Each notice: phrases that must all be in THIRD-PARTY.txt (spaces and line
# breaks count as one space): who holds it, and words of its licence.
NOTICES = {
    "mingw-w64": ("the mingw-w64 project", "does not give you the right to use Servicemarks"),
    "gdtoa (Lucent)": ("1997-2001 Lucent Technologies", "LUCENT DISCLAIMS ALL WARRANTIES"),
    "gdtoa (David M. Gay)": ("2004, 2005 David M. Gay", "THE AUTHOR DISCLAIMS ALL WARRANTIES"),
    "mingw printf (Keith Marshall)": ("Keith Marshall", "without restriction of copyright"),
    "winpthreads": ("2011-2016 mingw-w64 project", "Permission is hereby granted, free of charge"),
    "GCC runtime": ("Free Software Foundation", "GCC Runtime Library Exception"),
    "Sun": ("Sun Microsystems", "provided that this notice is preserved"),
    "BSD (Regents)": ("The Regents of the University of California", "Neither the name of the University"),
}

# (archive, source file, notices): the first rule whose two patterns match
# an object decides. An object without debug information has source "".
# The source patterns are the "Files:" of Debian's mingw-w64 copyright file
# that can reach a program through the libraries.
RULES = [
    ("*", "*/mingw-w64-crt/stdio/mingw_pformat.c", ["gdtoa (Lucent)", "mingw printf (Keith Marshall)"]),
    ("*", "*/mingw-w64-crt/gdtoa/qnan.c", ["gdtoa (David M. Gay)"]),
    ("*", "*/mingw-w64-crt/gdtoa/strtodnrp.c", ["gdtoa (David M. Gay)"]),
    ("*", "*/mingw-w64-crt/gdtoa/*", ["gdtoa (Lucent)"]),
    ("*", "*/mingw-w64-crt/misc/basename.c", ["mingw printf (Keith Marshall)"]),
    ("*", "*/mingw-w64-crt/misc/dirname.c", ["mingw printf (Keith Marshall)"]),
    ("*", "*/mingw-w64-crt/stdio/mingw_*printf.c", ["mingw printf (Keith Marshall)"]),
    ("*", "*/mingw-w64-crt/stdio/mingw_pformat.*", ["mingw printf (Keith Marshall)"]),
    ("*", "*/mingw-w64-crt/math/s_erf.c", ["Sun"]),
    ("*", "*/mingw-w64-crt/math/sf_erf.c", ["Sun"]),
    ("*", "*/mingw-w64-crt/math/softmath/*", ["Sun"]),
    ("*", "*/mingw-w64-crt/stdio/strtok_r.c", ["BSD (Regents)"]),
    ("*", "*/mingw-w64-crt/profile/*", None),  # GPL and BSD pieces: never in a program we ship
    ("*", "*/mingw-w64-crt/misc/getopt.c", None),  # BSD and ISC: not used
    ("*", "*/mingw-w64-libraries/winpthreads/src/libgcc/*", ["BSD (Regents)"]),
    ("*", "*/mingw-w64-libraries/winpthreads/*", ["winpthreads"]),
    ("*", "*/mingw-w64-crt/*", ["mingw-w64"]),
    # GCC's own libraries, with or without debug information, and the
    # import libraries mingw-w64 makes from its .def files (without).
    ("libstdc++.a", "*", ["GCC runtime"]),
    ("libsupc++.a", "*", ["GCC runtime"]),
    ("libgcc.a", "*", ["GCC runtime"]),
    ("libgcc_eh.a", "*", ["GCC runtime"]),
    ("crtbegin.o", "*", ["GCC runtime"]),
    ("crtend.o", "*", ["GCC runtime"]),
    ("lib*.a", "", ["mingw-w64"]),
]


def squeeze(text):
    return " ".join(text.split())


def linked_objects(map_path):
    """(archive or object path, member or "") for each object from outside the build tree."""
    build = os.path.dirname(os.path.abspath(map_path))
    found = []
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    member = re.compile(r"^(/\S+?\.a)\(([^)]+)\)")
    load = re.compile(r"^LOAD (/\S+\.o)$")
    for line in lines:
        m = member.match(line)
        if m:
            found.append((m.group(1), m.group(2)))
            continue
        m = load.match(line)
        if m:
            found.append((m.group(1), ""))
    outside = []
    for path, name in found:
        real = os.path.realpath(path)
        if not real.startswith(build + os.sep) and (real, name) not in outside:
            outside.append((real, name))
    return outside


def archive_members(path, wanted):
    """The bytes of the members named in `wanted` of a GNU or BSD ar archive."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"!<arch>\n"):
        raise ValueError(f"{path}: not an archive")
    at, names, out = 8, b"", {}
    while at + 60 <= len(data):
        header = data[at:at + 60]
        name = header[:16].decode("ascii", "replace").rstrip()
        size = int(header[48:58].decode("ascii").strip())
        body = data[at + 60:at + 60 + size]
        if name == "//":
            names = body
        elif name.startswith("/") and name[1:].isdigit():
            start = int(name[1:])
            name = names[start:names.index(b"/\n", start)].decode("utf-8", "replace")
        elif name.startswith("#1/"):
            length = int(name[3:])
            name, body = body[:length].rstrip(b"\0").decode("utf-8", "replace"), body[length:]
        else:
            name = name[:-1] if name.endswith("/") else name
        if name in wanted and name not in out:
            out[name] = body
        at += 60 + size + (size & 1)
    return out


def source_of(objdump, obj_path):
    """The first compile unit's source file in an object's DWARF, or ""."""
    info = subprocess.run([objdump, "--dwarf=info", obj_path], capture_output=True, text=True,
                          errors="replace").stdout
    for line in info.splitlines():
        if "DW_AT_name" in line:
            name = line.split(":")[-1].strip()
            return name if "/" in name or "." in name else ""
    return ""


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    map_path, notice_path = argv[1], argv[2]
    objdump = argv[3] if len(argv) == 4 else "x86_64-w64-mingw32-objdump"
    text = squeeze(open(notice_path, encoding="utf-8-sig").read())
    objects = linked_objects(map_path)
    if not objects:
        print(f"check_notices.py: {map_path} lists nothing from the toolchain; is it a link map?",
              file=sys.stderr)
        return 1

    by_archive = {}
    for path, member in objects:
        by_archive.setdefault(path, []).append(member)
    unknown, missing, needed = [], {}, set()
    with tempfile.TemporaryDirectory() as tmp:
        for path, members in sorted(by_archive.items()):
            bodies = archive_members(path, set(members)) if path.endswith(".a") else {}
            for member in members:
                label = f"{os.path.basename(path)}({member})" if member else os.path.basename(path)
                if member:
                    if member not in bodies:
                        unknown.append(f"{label}: not found in the archive")
                        continue
                    obj = os.path.join(tmp, "member.o")
                    with open(obj, "wb") as f:
                        f.write(bodies[member])
                else:
                    obj = path
                source = source_of(objdump, obj)
                rule = next((r for r in RULES if fnmatch.fnmatch(os.path.basename(path), r[0])
                             and (fnmatch.fnmatch(source, r[1]) if r[1] else not source)), None)
                if rule is None:
                    unknown.append(f"{label} ({source or 'no debug information'})")
                    continue
                if rule[2] is None:
                    unknown.append(f"{label} ({source}): a licence the program must not carry")
                    continue
                for notice in rule[2]:
                    needed.add(notice)
                    if not all(squeeze(p) in text for p in NOTICES[notice]):
                        missing.setdefault(notice, []).append(f"{label} ({source or 'no debug information'})")
    failed = False
    for line in unknown:
        print(f"check_notices.py: no rule knows the licence of {line}; add its notice to "
              f"{notice_path} and a rule to tools/check_notices.py", file=sys.stderr)
        failed = True
    for notice, labels in sorted(missing.items()):
        print(f"check_notices.py: {notice_path} lacks the notice of {notice} "
              f"(wanted: {' / '.join(NOTICES[notice])}), needed by {len(labels)} linked objects:",
              file=sys.stderr)
        for label in labels:
            print(f"  {label}", file=sys.stderr)
        failed = True
    if failed:
        return 1
    print(f"check_notices.py: {len(objects)} objects from the toolchain, every notice they need "
          f"is in {os.path.basename(notice_path)}: {', '.join(sorted(needed))}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
