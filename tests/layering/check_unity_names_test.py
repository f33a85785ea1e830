#!/usr/bin/python3
"""The unity check run on small sources compiled for the purpose, as the
sanitizer pass compiles them (-O1 -g1 -fkeep-static-functions): a file-local
name that two sources of one target define is refused, with the name and
both sources (never the unity unit); what may share a name passes."""

import os
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_unity_names.py")
sys.path.insert(0, HERE)
from layering_support import SourceTree, TreeTestCase, test_main  # noqa: E402
FLAGS = ["-std=c++20", "-O1", "-g1", "-fkeep-static-functions"]

SOURCES = {
    # A helper called once, which -O1 inlines into its caller.
    "a/Pad.cpp": textwrap.dedent("""\
        #include <string>
        static std::string pad(const std::string& s) { return s + "  "; }
        std::string a_pad(const std::string& s) { return pad(s); }
        """),
    # One of the same name and another signature, in an anonymous namespace.
    "a/PadNumber.cpp": textwrap.dedent("""\
        namespace { int pad(int n) { return n * 10 + 7; } }
        int a_pad_number(int n) { return pad(n); }
        """),
    "a/Distinct.cpp": textwrap.dedent("""\
        namespace { int pad_width(int n) { return n + 2; } }
        int a_width(int n) { return pad_width(n); }
        """),
    # The same file-local name in other namespaces, and a file-local helper
    # that a header defines for every source including it.
    "a/Shared.h": "static inline int shared_twice(int n) { return n * n + 1; }\n",
    "a/Scoped.cpp": textwrap.dedent("""\
        #include "Shared.h"
        namespace a::scoped { namespace { int pad(int n) { return n - 3; } } int use(int n) { return pad(n); } }
        namespace a::other { namespace { int pad(int n) { return n - 4; } } int use(int n) { return pad(n); } }
        int a_shared(int n) { return shared_twice(n); }
        """),
    "a/Scoped2.cpp": textwrap.dedent("""\
        #include "Shared.h"
        namespace a::scoped2 { namespace { int pad(int n) { return n - 5; } } int use(int n) { return pad(n); } }
        int a_shared2(int n) { return shared_twice(n + 1); }
        """),
    # File-local classes of one name.
    "a/RowOne.cpp": textwrap.dedent("""\
        namespace { struct Row { int n; int cells() const; }; int Row::cells() const { return n + 1; } }
        int a_row_one(int n) { Row r{n}; return r.cells(); }
        """),
    "a/RowTwo.cpp": textwrap.dedent("""\
        namespace { struct Row { int n; int width() const; }; int Row::width() const { return n * 2; } }
        int a_row_two(int n) { Row r{n}; return r.width(); }
        """),
    # A unit of a unity build: both helpers compiled together.
    "a/unity_0.cxx": '#include "Pad.cpp"\n#include "PadNumber.cpp"\n',
    "b/OwnPad.cpp": textwrap.dedent("""\
        namespace { int pad(long n) { return int(n) + 1; } }
        int b_pad(long n) { return pad(n); }
        """),
}


class Tree(SourceTree):
    """Compiles each source once and writes manifests for lists of targets."""

    def __init__(self, root):
        super().__init__(root, SOURCES)

    def run(self, targets, flags=FLAGS, missing=()):
        """targets: [(name, sources, compiled)], compiled = the files made
        into objects (the sources themselves, or unity units of them)."""
        lines = [f"root\t\t{self.root}", f"binary\t\t{self.build}"]
        for name, sources, compiled in targets:
            lines += [f"target\t{name}\tSTATIC_LIBRARY", f"dir\t{name}\t{self.root}/{name}"]
            lines += [f"source\t{name}\t{self.root}/{src}" for src in sources]
            objs = [self.object_of(src, flags + ["-x", "c++"], f"{src}.{len(self.objects)}.o") +
                    (".missing" if src in missing else "") for src in compiled]
            lines.append(f"objects\t{name}\t" + "\t".join(objs))
        return self.check(CHECK, lines)


def apart(name, *sources):
    return (name, list(sources), list(sources))


class UnityCheck(TreeTestCase):
    TREE = Tree

    def test_unique_names_pass(self):
        cases = [
            ("distinct names in one target", [apart("a", "a/Pad.cpp", "a/Distinct.cpp")]),
            ("one name in two targets", [apart("a", "a/Pad.cpp"), apart("b", "b/OwnPad.cpp")]),
            ("one name in other namespaces, and a header's helper in every source",
             [apart("a", "a/Pad.cpp", "a/Scoped.cpp", "a/Scoped2.cpp")]),
        ]
        for what, targets in cases:
            with self.subTest(what):
                status, output = self.tree.run(targets)
                self.assertEqual(status, 0, output)
                self.assertIn("every file-local name is unique", output)

    def test_shared_names_are_refused_with_their_sources(self):
        cases = [
            ("a static helper inlined at -O1 and an anonymous one of another signature",
             [apart("a", "a/Pad.cpp", "a/PadNumber.cpp")],
             "unity-names: a: pad: a/Pad.cpp, a/PadNumber.cpp"),
            ("the same, compiled as one unity unit",
             [("a", ["a/Pad.cpp", "a/PadNumber.cpp"], ["a/unity_0.cxx"])],
             "unity-names: a: pad: a/Pad.cpp, a/PadNumber.cpp"),
            ("file-local classes of one name",
             [apart("a", "a/RowOne.cpp", "a/RowTwo.cpp")],
             "unity-names: a: Row: a/RowOne.cpp, a/RowTwo.cpp"),
            ("only the clashing target is named",
             [apart("a", "a/Pad.cpp", "a/PadNumber.cpp", "a/Distinct.cpp"), apart("b", "b/OwnPad.cpp")],
             "unity-names: a: pad: a/Pad.cpp, a/PadNumber.cpp\n"),
        ]
        for what, targets, finding in cases:
            with self.subTest(what):
                status, output = self.tree.run(targets)
                self.assertEqual(status, 1, output)
                self.assertIn(finding, output)
                self.assertNotIn("unity_0", output)
                self.assertNotIn("unity-names: b:", output)

    def test_objects_it_cannot_read(self):
        status, output = self.tree.run([apart("a", "a/Pad.cpp", "a/Distinct.cpp")], missing={"a/Distinct.cpp"})
        self.assertEqual(status, 1, output)
        self.assertIn("not-built: a: ", output)
        # Without line tables no name can be given its source: the check
        # says so rather than passing.
        status, output = self.tree.run([apart("a", "a/Pad.cpp", "a/PadNumber.cpp")],
                                       flags=["-std=c++20", "-O1", "-fkeep-static-functions"])
        self.assertEqual(status, 2, output)
        self.assertIn("no line tables", output)


if __name__ == "__main__":
    test_main()
