#!/usr/bin/python3
"""The unity check of the build (see cmake/Layering.cmake and cmake/NOTES.md).

A unity build compiles several sources of a target as one unit, where a
source sees the file-local helpers (anonymous namespace or static) of the
sources before it. Two helpers of one name and signature fail to compile; two
of one name and different signatures can silently bind a call of the later
source to the earlier source's helper. Every file-local name is therefore
unique within its target: then no unit, whatever sources it puts together,
holds a name twice.

Reads the targets CMake wrote (sources, object files) and the built objects
with `nm -l`: each file-local function with the source its body comes from
(the objects need line tables, -g1, and a body of every file-local function
even where its calls are inlined, -fkeep-static-functions: the sanitizer pass
builds them so). A file-local class counts by its name, a file-local function
by its name in its namespace, whatever its parameters. One line a finding:

  unity-names: TARGET: NAME: SOURCE, SOURCE...   a file-local name that more
                                                 than one source of the target
                                                 defines
  not-built: TARGET: OBJECT                      an object is missing: build
                                                 before checking

Functions a header defines file-locally are not the sources' own and are not
counted. Names nm cannot see (constants, aliases, macros, file-local
classes whose members are all defined in the class body) are left to the
compiler: two of one name in one unit fail to compile.

Exit status 0 when nothing is found, 1 with the findings, 2 when the
manifest, nm or the objects' line tables cannot be used.
"""

import collections
import concurrent.futures
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layering_support import read_manifest, run_check  # noqa: E402

# File-local names that several sources may define, one overload a type.
OVERLOADED = {"PrintTo", None}
NM_LINE = re.compile(r"^(?P<path>.+?\.o(?:bj)?):[0-9a-fA-F]*\s+(?P<type>[A-Za-z?-])\s(?P<name>\S+)"
                     r"(?:\t(?P<file>.+?):(?:\d+|\?)(?: \(discriminator \d+\))?)?$")


def local_name(mangled):
    """The file-local name a function symbol belongs to, or None when the
    function has external linkage. `_ZL3fooi` (static foo) gives "foo";
    `_ZN2ns12_GLOBAL__N_13Foo3barEv` (ns::{anonymous}::Foo::bar) gives
    "ns::Foo": the namespaces around it and the first name of internal
    linkage. Operators and GoogleTest's PrintTo give None as well: they are
    overloaded by design on the types they take, whose names are checked."""
    if mangled.startswith("_ZL"):
        m = re.match(r"\d+", mangled[3:])
        word = mangled[3 + len(m.group(0)):3 + len(m.group(0)) + int(m.group(0))] if m else None
        return None if word in OVERLOADED else word
    if not mangled.startswith("_ZN"):
        return None
    i = 3
    while i < len(mangled) and mangled[i] in "rVKRO":  # qualifiers of a member
        i += 1
    scope, local = [], False
    while i < len(mangled):
        if mangled[i] == "L":
            local = True
            i += 1
            continue
        if mangled.startswith("St", i):
            scope.append("std")
            i += 2
            continue
        m = re.match(r"\d+", mangled[i:])
        if not m:
            return None
        i += len(m.group(0))
        word = mangled[i:i + int(m.group(0))]
        i += int(m.group(0))
        if word == "_GLOBAL__N_1":
            local = True
            continue
        if local:
            return None if word in OVERLOADED else "::".join(scope + [word])
        scope.append(word)
    return None


def read_local_functions(nm, objects, binary):
    """{object: [(file-local name, defining file or None)]} from `nm -A -l`."""
    def run(chunk):
        r = subprocess.run([nm, "-A", "-l", "--defined-only", "--no-sort"] + chunk,
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise OSError(r.stderr.strip() or f"{nm} failed")
        return r.stdout

    out = collections.defaultdict(list)
    chunks = [objects[i:i + 20] for i in range(0, len(objects), 20)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        for text in pool.map(run, chunks):
            for line in text.splitlines():
                m = NM_LINE.match(line)
                if not m or m.group("type") not in "tT":
                    continue
                name = local_name(m.group("name"))
                if name is None:
                    continue
                where = m.group("file")
                if where and where != "??":
                    where = os.path.realpath(os.path.join(binary or "", where))
                else:
                    where = None
                out[m.group("path")].append((name, where))
    return out


def check(m, nm):
    """(findings, targets checked, objects read)."""
    findings = []
    targets = {}
    for target, objects in m["objects"].items():
        sources = {os.path.realpath(s) for s in m["sources"].get(target, [])}
        if not objects or not sources:
            continue
        targets[target] = (objects, sources)
    all_objects = sorted({o for objects, _ in targets.values() for o in objects})
    missing = {o for o in all_objects if not os.path.exists(o)}
    symbols = read_local_functions(nm, [o for o in all_objects if o not in missing], m["binary"])
    root = m["root"] or os.getcwd()
    lines_seen = any(where for entries in symbols.values() for _, where in entries)
    if symbols and not lines_seen:
        raise ValueError("the objects have no line tables: check the objects of a build with -g1 "
                         "and -fkeep-static-functions (the sanitizer pass)")
    for target, (objects, sources) in sorted(targets.items()):
        by_name = collections.defaultdict(set)
        for o in objects:
            if o in missing:
                findings.append(f"not-built: {target}: {os.path.relpath(o, m['binary'] or root)}")
                continue
            for name, where in symbols.get(o, []):
                if where in sources:
                    by_name[name].add(os.path.relpath(where, root))
        for name, files in sorted(by_name.items()):
            if len(files) > 1:
                findings.append(f"unity-names: {target}: {name}: {', '.join(sorted(files))}")
    return findings, len(targets), len(all_objects)


def main():
    return run_check("unity", check, lambda targets, objects: f"{targets} targets and {objects} objects checked, "
                     "every file-local name is unique within its target")


if __name__ == "__main__":
    sys.exit(main())
