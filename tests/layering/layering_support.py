#!/usr/bin/python3
"""What the build's checks over the targets' manifest share: the manifest
CMake writes (read_manifest) and their command line (run_check); for their
tests, a tree of small sources compiled for the purpose (SourceTree,
TreeTestCase) and the test program's command line (test_main)."""

import argparse
import collections
import os
import subprocess
import sys
import tempfile
import unittest

# The tools the tests compile and read objects with (--nm, --cxx).
TOOLS = {"nm": "nm", "cxx": "c++"}


def read_manifest(path):
    """The manifest's facts: the root and build folders, the engine and
    wing folders, and each target's type, kind, folder, sources, object
    files, links and interface links."""
    m = {
        "root": None, "binary": None, "engine": [], "wing": [], "type": {}, "kind": {},
        "dir": {}, "sources": collections.defaultdict(list), "objects": collections.defaultdict(list),
        "link": collections.defaultdict(list), "interface": collections.defaultdict(list), "imported": set(),
        "packages": collections.defaultdict(list),
    }
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            kind, target, value = line.split("\t", 2)
            if kind in ("root", "binary"):
                m[kind] = value
            elif kind in ("engine", "wing"):
                m[kind].append(value.strip("/"))
            elif kind == "target":
                m["type"][target] = value
            elif kind in ("kind", "dir"):
                m[kind][target] = value
            elif kind == "source":
                m["sources"][target].append(value)
            elif kind == "objects":
                m["objects"][target].extend(v for v in value.split("\t") if v)
            elif kind in ("link", "interface"):
                if value not in m[kind][target]:
                    m[kind][target].append(value)
            elif kind == "imported":
                m["imported"].add(target)
    return m


def run_check(name, check, summary):
    """A check's command line: --manifest FILE [--nm NM]. Prints one line a
    finding; exit status 0 when nothing is found (printing summary(*counts)),
    1 with the findings, 2 when the manifest or nm cannot be used.
    check(manifest, nm) gives (findings, *counts)."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--nm", default="nm")
    args = ap.parse_args()
    try:
        m = read_manifest(args.manifest)
        findings, *counts = check(m, args.nm)
    except (OSError, ValueError) as e:
        print(f"{name}: cannot check: {e}", file=sys.stderr)
        return 2
    for line in findings:
        print(line)
    if findings:
        print(f"{name}: {len(findings)} finding(s)", file=sys.stderr)
        return 1
    print(f"{name}: {summary(*counts)}")
    return 0


class SourceTree:
    """Small sources written under a root, each compiled once per set of
    flags, and a check run on a manifest of them."""

    def __init__(self, root, sources):
        self.root = root
        self.build = os.path.join(root, "build")
        self.objects = {}
        for path, text in sources.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)

    def object_of(self, src, flags, name):
        """The object of src compiled with flags, as build/NAME."""
        key = (src, tuple(flags))
        if key not in self.objects:
            obj = os.path.join(self.build, name)
            os.makedirs(os.path.dirname(obj), exist_ok=True)
            subprocess.run([TOOLS["cxx"]] + flags + ["-c", os.path.join(self.root, src), "-o", obj], check=True)
            self.objects[key] = obj
        return self.objects[key]

    def check(self, script, lines):
        """Runs a check script on a manifest of lines: (exit status, output)."""
        manifest = os.path.join(self.build, "manifest.txt")
        with open(manifest, "w") as f:
            f.write("\n".join(lines) + "\n")
        run = subprocess.run([sys.executable, script, "--manifest", manifest, "--nm", TOOLS["nm"]],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


class TreeTestCase(unittest.TestCase):
    """Tests on one tree of a class (TREE: a SourceTree made from a root),
    made once in a temporary folder."""

    TREE = None

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.tree = cls.TREE(cls.dir.name)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()


def test_main():
    """A check's test program: --nm and --cxx, then unittest's arguments."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--cxx", default="c++")
    args, rest = ap.parse_known_args()
    TOOLS.update(nm=args.nm, cxx=args.cxx)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest)
